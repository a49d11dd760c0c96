// One realistic listing per server family: the registry must hand it to that
// family's parser (the checks run in registry order, so an earlier check that
// claims too much shows up here), and the parser must read the entries.

#include <gtest/gtest.h>

#include "ListingTestSupport.h"
#include "protocols/ftp/listing/FtpListParser.h"
#include "protocols/ftp/listing/FtpListTexts.h"

namespace kavro::testing {
namespace {

// One row per server family. FamilyCases feeds both the recognition test and the coverage test, so
// each row checks the registry order and also the parser's own CheckListing.
struct TFamilyCase {
  // Expected ident: it is compared with the format ParseListing reports and matched against
  // GetIdent() when looking for a parser's samples. TOPS20 and VM/CMS each have two rows, and
  // every row with a matching ident is checked.
  const char* Format;
  // The system reply is passed straight through as sys, so an empty text here replaces
  // ParseListing's default instead of falling back to it.
  std::string Sys;
  // False only in the NLST row, where the lines are bare names from a names-only listing.
  bool Detailed;
  // Raw lines as the server sends them, including headers, blank lines and totals. Columns()
  // builds the rows whose fields must sit at fixed 1-based columns.
  TFtpListLines Lines;
  // Describe() strings in listing order. Lines that are not entries (headers, totals, blank lines)
  // add no string, and one line can add two. For example, KA9Q has three lines and three entries:
  // the first line holds two entries and the summary holds none.
  std::vector<std::string> Entries;
};

// Builds the table fresh on each call. Rows follow registry order, and there is no row for MLST.
// Several expected sizes follow from counts in the line. MPE/iX LISTF: 130B with EOF 32 gives 130
// × 32 = 4160, and 128W with EOF 123 gives 256 × 123 = 31488. Stratus VOS: blocks of 4096 bytes (4
// → 16384). TSX+: blocks of 512 (12 → 6144). VM/CMS: Lrecl times records (80 × 120 = 9600). VMS:
// used blocks times 512 (2/4 → 1024).
std::vector<TFamilyCase> FamilyCases() {
  return {
      {"NLST", "UNIX Type: L8", false, {"a.txt", "Neuer Ordner"}, {"a.txt|file|-|-", "Neuer Ordner|file|-|-"}},
      {"AS400", "OS/400 is the remote operating system.", true,
       {"QSYS           18944 09/09/02 14:20:20 *DIR       QOpenSys/",
        "QDOC           26624 09/09/02 14:20:20 *FLR       QDOC/",
        "USER1          77824 03/30/04 09:15:39 *STMF      report.txt",
        "                                       *MEM       FILE1.MBR"},
       {"QOpenSys|dir|18944|2002-09-09 14:20:20", "QDOC|dir|26624|2002-09-09 14:20:20",
        "report.txt|file|77824|2004-03-30 09:15:39", "FILE1.MBR|file|-|-"}},
      {"Bull GCOS7", "",
       true,
       {Columns({{1, "-"}, {3, "s"}, {5, "RW-R---- 0000001"}, {25, "SYSADMIN"}, {42, "JUL 12, 1999"}, {55, "ALPHA.DATA"}}),
        Columns({{1, "d"}, {3, "m"}, {5, "RW-R---- 0000002"}, {25, "SYSADMIN"}, {42, "JAN  5, 2001"}, {55, "CATALOG1"}})},
       {"ALPHA.DATA|file|-|1999-07-12 00:00:00", "CATALOG1|dir|-|2001-01-05 00:00:00"}},
      {"Bull GCOS8", "",
       true,
       {Columns({{1, "- rwx r-- r--"}, {15, "       4096"}, {27, "ALICE"}, {37, "01/22/99 12:34"}, {53, "PAYROLL.DATA"}})},
       {"PAYROLL.DATA|file|4096|1999-01-22 12:34:00"}},
      {"NetManage Chameleon/Newt", "",
       true,
       {".               <DIR>             Nov 16 1994 17:16",
        "INSTALL         <DIR>             Nov 16 1994 17:17",
        "DESIGN1.DOC          11264        May 11 1995 14:20   A",
        "README.TXT            1045        May 10 1995 11:01   RA"},
       {".|dir|-|1994-11-16 17:16:00", "INSTALL|dir|-|1994-11-16 17:17:00",
        "DESIGN1.DOC|file|11264|1995-05-11 14:20:00", "README.TXT|file|1045|1995-05-10 11:01:00"}},
      {"Cisco IOS", "Cisco IOS Software, C2900 Software", true,
       {"c2900-universalk9-mz.SPA.151-4.M4.bin", "vlan.dat"},
       {"c2900-universalk9-mz.SPA.151-4.M4.bin|file|-|-", "vlan.dat|file|-|-"}},
      {"Distinct TCP/IP", "",
       true,
       {"-a--w    1234 Jan 15  1999 FILE.TXT", "d---w       0 Oct 24 17:00 subdir"},
       {"FILE.TXT|file|1234|1999-01-15 00:00:00", "subdir|dir|0|2020-10-24 17:00:00"}},
      {"EPLF", "",
       true,
       {"+i8388621.48594,m825718503,r,s280,\tdjb.html", "+i8388621.50690,m824255907,/,\t514",
        "+i8388621.48598,m824253270,r,s612,\t514.html"},
       {"djb.html|file|280|1996-03-01 23:15:03", "514|dir|-|1996-02-14 00:58:27",
        "514.html|file|612|1996-02-14 00:14:30"}},
      {"Novell Netware", "NETWARE Type: L8",
       true,
       {"total 0", "d [R----F--] supervisor            512       Jan 16 18:53    login",
        "- [R----F--] rhesus             214059       Oct 20 15:27    cx.exe"},
       {"login|dir|512|2021-01-16 18:53:00", "cx.exe|file|214059|2020-10-20 15:27:00"}},
      {"Hellsoft", "",
       true,
       {"d [RWCEMFA] supervisor          512 Jan  1 00:00 public",
        "- [RWCEMFA] supervisor         2048 Feb 13 10:53 login.exe"},
       {"public|dir|512|2021-01-01 00:00:00", "login.exe|file|2048|2020-02-13 10:53:00"}},
      {"IE-FTPListStyleLong", "",
       true,
       {"Filename          (MSGKEY)            Sender    Class    Size   Date     Time",
        "-------------------------------------------------------------------------------",
        "REPORT._IE        (1234567890AB)      ACCOUNT1  CLASS1   1234   05/12/03 12:34"},
       {"REPORT._IE|file|1234|2003-05-12 12:34:00"}},
      {"IE-FTPListStyleShort", "", true, {"REPORT1._IE", "report2._ie"}, {"REPORT1._IE|file|-|-", "report2._ie|file|-|-"}},
      {"IE-FTPListStyleFileName", "",
       true,
       {"REPORT1._IE   ACCOUNT1 CLASS1", "REPORT2._IE   ACCOUNT2 CLASS1"},
       {"REPORT1._IE|file|-|-", "REPORT2._IE|file|-|-"}},
      {"IE-FTPListStyleLibrary", "",
       true,
       {"Access  Owner     Account   Size   Last updated       Name",
        "R-      USER1     ACCT1     1234   05/12/03 12:34:56  LIBFILE1"},
       {"LIBFILE1|file|1234|2003-05-12 12:34:56"}},
      {"KA9Q", "",
       true,
       {"agents/           12:05  3/09/95  finger.txt  1,234 15:34  5/11/95",
        "readme.txt          567  9:01  12/24/94", "3 files. 1,234,567 bytes free."},
       {"agents|dir|-|1995-03-09 12:05:00", "finger.txt|file|1234|1995-05-11 15:34:00",
        "readme.txt|file|567|1994-12-24 09:01:00"}},
      {"MicroWare OS-9", "OS-9",
       true,
       {"                            Directory of . 12:26:48",
        "Owner    Last modified  Attributes Sector Bytecount Name",
        "-------  -------------  ---------- ------ --------- ----",
        "   0.0   91/07/17 1536  d-ewrewr      C6        96 CMDS",
        "   0.0   91/07/17 1538  ------wr    1A2       420 startup"},
       {"CMDS|dir|96|1991-07-17 15:36:00", "startup|file|420|1991-07-17 15:38:00"}},
      {"MPE/iX:  LISTF", "HP-3000",
       true,
       {"ACCOUNT=  SYS         GROUP=  PUB", "",
        "FILENAME  CODE  ------------LOGICAL RECORD-----------  ----SPACE----",
        "                  SIZE  TYP        EOF      LIMIT R/B  SECTORS #X MX", "",
        "ASSTRPT           130B  FA          32         32   1       16  1  1",
        "CATALOG           128W  FB         123       2023   1      256  3  8",
        "PROG1     PROG    128W  FB         200        200   1      128  1  1"},
       {"ASSTRPT|file|4160|-", "CATALOG|file|31488|-", "PROG1|file|51200|-"}},
      {"MPE/iX:  With POSIX", "HP-3000",
       true,
       {"PATH= /SYS/PUB/", "", "CODE  ------------LOGICAL RECORD-----------  ----SPACE----  FILENAME",
        "        SIZE  TYP        EOF      LIMIT R/B  SECTORS #X MX", "",
        "         16W  FB          12       1023   1      112  1  8  ALTERNATE",
        "        128W  FB         314       2048   1      320  2  8  ANOTHER",
        "          1B  BA           0 2147483647   1        0  0  *  docs/"},
       {"ALTERNATE|file|384|-", "ANOTHER|file|80384|-", "docs|dir|-|-"}},
      {"MUSIC/SP", "",
       true,
       {"File name           RlenRf Size  Read     Write    By       Attrbs  #Recs",
        "PROFILE              80 FC    1K 05/12/03 05/13/03 USER1    PRIV       12"},
       {"PROFILE|file|1024|2003-05-13 00:00:00"}},
      {"MVS", "MVS is the operating system of this server. FTP Server is running on z/OS.",
       true,
       {"Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname",
        "WYNK1  3380K   2003/05/12  1   15  FB      80  6160  PO  ALIAS.CLIST",
        "SMS001 3390    2019/11/20  1    1  VB     255 27998  PS  DATA.SET",
        "Migrated                                                 OAC.BACKUP",
        "Pseudo Directory                                         ALIAS.ISPF"},
       {"ALIAS.CLIST|dir|-|2003-05-12 00:00:00", "DATA.SET|file|-|2019-11-20 00:00:00", "OAC.BACKUP|file|-|-",
        "ALIAS.ISPF|dir|-|-"}},
      {"MVS:  Partitioned Data Set", "MVS is the operating system of this server.",
       true,
       {" Name     VV.MM   Created       Changed      Size  Init   Mod   Id",
        "ADDT      01.03 2002/09/12 2002/10/11 09:34    13    13     0 USER1", "NODATE"},
       {"ADDT|file|-|2002-10-11 09:34:00", "NODATE|file|-|-"}},
      {"MVS:  JES Queue Interface 1", "MVS is the operating system of this server.",
       true,
       {"IBMUSERA  JOB05740  OUTPUT    3 Spool Files", "IBMUSERB  JOB05741  HELD      -"},
       {"JOB05740|file|-|-", "JOB05741|file|-|-"}},
      {"MVS:  JES Queue Interface 2", "MVS is the operating system of this server.",
       true,
       {"JOBNAME  JOBID    OWNER    STATUS CLASS",
        "IBMUSERA JOB00001 IBMUSER  OUTPUT A        RC=0000 3 spool files", "--------",
        "         ID  STEPNAME PROCSTEP C DDNAME   BYTE-COUNT",
        "         001 JES2              A JESMSGLG       1103",
        "         002 JES2              A JESJCL          504", "3 spool files"},
       {"JOB00001|file|-|-", "JOB00001.1|file|1103|-", "JOB00001.2|file|504|-"}},
      {"NCSA for MS-DOS (CU/TCP)", "",
       true,
       {"AUTOEXEC.BAT            1024", "TEMP               <DIR>", "        1234567 Bytes Available"},
       {"AUTOEXEC.BAT|file|1024|-", "TEMP|dir|-|-"}},
      {"NCSA for MACOS", "MAC NCSA", true, {"System Folder", "ReadMe"},
       {"System Folder|file|-|-", "ReadMe|file|-|-"}},
      {"Novell Netware Print Services for Unix:  DOS Namespace", "",
       true,
       {"d [RWCEAFMS] SUPERVISOR          512 Feb 10 1999 12:34 PM PUBLIC",
        "- [RWCEAFMS] SUPERVISOR         1234 Mar  1 1999  9:05 AM REPORT.TXT"},
       {"PUBLIC|dir|512|1999-02-10 12:34:00", "REPORT.TXT|file|1234|1999-03-01 09:05:00"}},
      {"Novell Netware Print Services for Unix:  NFS Namespace", "",
       true,
       {"-rw-rw-rw- 1 owner group 1234 Feb 10, 1999 12:34 PM report.txt",
        "drwxrwxrwx 1 owner group  512 Mar  1, 1999 09:05 PM docs"},
       {"report.txt|file|1234|1999-02-10 12:34:00", "docs|dir|512|1999-03-01 21:05:00"}},
      {"OS/2", "OS/2",
       true,
       {"           0           DIR   12-18-96  10:51  DESKTOP",
        "       13566      A          12-08-96  14:26  Read Me.txt"},
       {"DESKTOP|dir|0|1996-12-18 10:51:00", "Read Me.txt|file|13566|1996-12-08 14:26:00"}},
      {"PC-NFSD", "",
       true,
       {" Volume in drive C is MS-DOS", "SHARE        <dir>  11-22-96  11:04a",
        "AUTOEXEC.BAT  1024  06-01-95   9:15p"},
       {"SHARE|dir|-|1996-11-22 11:04:00", "AUTOEXEC.BAT|file|1024|1995-06-01 21:15:00"}},
      {"PC/TCP ftpsrv.exe", "",
       true,
       {Columns({{1, "      1234"}, {12, "README.TXT"}, {31, "Mon"}, {38, "Jan"}, {42, "10"}, {45, "12:34:56"}, {54, "2000"}}),
        Columns({{1, "         0"}, {12, "SUBDIR/"}, {31, "Tue"}, {38, "Feb"}, {42, " 1"}, {45, "08:00:00"}, {54, "2000"}})},
       {"README.TXT|file|1234|2000-01-10 12:34:56", "SUBDIR|dir|0|2000-02-01 08:00:00"}},
      {"Connect:Express for OS/390", "",
       true,
       {"-F 0  SYSOUT    PARTNER1    1234 Jan 10 12:00 PAYROLL.DATA",
        "-D 0  DIRCLASS  PARTNER1       0 Jan  5 12:00 INBOX"},
       {"PAYROLL.DATA|file|1234|2021-01-10 12:00:00", "INBOX|dir|0|2021-01-05 12:00:00"}},
      {"CONNECT:Enterprise for UNIX", "",
       true,
       {"-C--E-----FTP B QUA1I1      18128       41 Aug 12 13:56 QUADTEST",
        "-C--E-----FTP A QUA1I1      18129      512 Dec 30  2020 QUADTEST2"},
       {"QUADTEST|file|41|2020-08-12 13:56:00", "QUADTEST2|file|512|2020-12-30 00:00:00"}},
      {"CONNECT:Enterprise for UNIX$$", "",
       true,
       {"MAILBOX1  PAYROLL.BATCH   > 13:56 08/12/03 -C--E-----", "Total Number of Batches Listed: 1"},
       {"PAYROLL.BATCH|file|-|2003-08-12 13:56:00"}},
      {"CONNECT:Enterprise for UNIX ROOT", "",
       true,
       {"drwxrwxrwx-MBX-0001-CE--- MAILBOX1", "drwxrwxrwx-MBX-0002-CE--- MAILBOX2"},
       {"MAILBOX1|dir|-|-", "MAILBOX2|dir|-|-"}},
      {"Stratus VOS", "",
       true,
       {"Files: 2  Blocks: 446", "", "w        4  seq        91-10-08 10:48:27  test.pm",
        "w      442  fix        91-10-08 10:40:57  test.dat", "", "Dirs: 1", "",
        "m        3  91-11-15 11:17:48  my_dir", "", "Links: 1", "",
        "         91-10-07 13:21:27  my_link -> %sys#d01>sys>foo"},
       {"test.pm|file|16384|1991-10-08 10:48:27", "test.dat|file|1810432|1991-10-08 10:40:57",
        "my_dir|dir|12288|1991-11-15 11:17:48", "my_link|link|-|1991-10-07 13:21:27"}},
      {"SuperTCP", "",
       true,
       {"CMT            <DIR>      11-21-94   10:17", "DESIGN1.DOC    11264      05-11-95   14:20  Design Document.doc"},
       {"CMT|dir|-|1994-11-21 10:17:00", "Design Document.doc|file|11264|1995-05-11 14:20:00"}},
      {"Tandem NonStop Guardian", "",
       true,
       {"File         Code             EOF  Last Modification    Owner  RWEP",
        "ALTLOG         101          4096  18-Nov-98 10:09:53   0,0     NNNN"},
       {"ALTLOG|file|4096|1998-11-18 10:09:53"}},
      {"TOPS20", "", true, {"PS:<ANONYMOUS>", "README.TXT.3", "SUBDIR.DIRECTORY.1"},
       {"README.TXT|file|-|-", "SUBDIR|dir|-|-"}},
      {"TOPS20", "TOPS20 is the operating system", true, {"PS:<ANONYMOUS>README.TXT.3;P777752;A12,1,2304,14-Feb-2001 12:34:56"},
       {"README.TXT|file|-|2001-02-14 12:34:56"}},
      {"TSX+", "",
       true,
       {" 12-Jan-99", "AUTOEX.BAT    1  12-Jan-99     CONFIG.SYS    2  12-Jan-99", "FOO   .TXT   12  01-Feb-98",
        " 3 Files, 15 Blocks", " Directory [DU0:] / 3 Files, 15 Blocks"},
       {"AUTOEX.BAT|file|512|1999-01-12 00:00:00", "CONFIG.SYS|file|1024|1999-01-12 00:00:00",
        "FOO.TXT|file|6144|1998-02-01 00:00:00"}},
      {"Unisys Clearpath", "",
       true,
       {"Report for: (UC)ALPHA ON DISK", "DATA          SEQDATA       1234   07/20/2001  12:34"},
       {"DATA|file|-|2001-07-20 12:34:00"}},
      {"Unix", "UNIX Type: L8",
       true,
       {"total 12", "drwxr-xr-x 2 u g 4096 Jan  5 12:34 docs"},
       {"docs|dir|4096|2021-01-05 12:34:00"}},
      {"Unitree", "UNIX Type: L8",
       true,
       {"drwxr-xr-x  2 root  staff   DK  common   512 Jun  7  1996 .",
        "-rw-r--r--  1 user  staff   AR  tape1   1234 Jun  7  1996 file",
        "/usr/users/foo: (2 items)."},
       {".|dir|512|1996-06-07 00:00:00", "file|file|1234|1996-06-07 00:00:00"}},
      {"VM Virtual Reader", "VM/ESA",
       true,
       {"0123 MAINT    00000012 PUN A 01/05/99 12:34:56 PROFILE  EXEC"},
       {"0123|file|-|1999-01-05 12:34:56"}},
      {"VM/BFS", "VM/ESA",
       true,
       {"12/01/1999 12:34:56 F 1 1234 'report 1999.txt'", "05/27/2000 10:02:38 D 1 - 'subdir'"},
       {"report 1999.txt|file|1234|1999-12-01 12:34:56", "subdir|dir|-|2000-05-27 10:02:38"}},
      {"VM/CMS", "VM/ESA",
       true,
       {Columns({{1, "PROFILE"}, {10, "EXEC"}, {19, "A1"}, {22, "V"}, {26, "17"}, {36, "10"}, {47, "1"}, {52, "04/12/1999"}, {63, "11:25:10"}}),
        Columns({{1, "README"}, {10, "TXT"}, {19, "A1"}, {22, "F"}, {26, "80"}, {36, "120"}, {47, "3"}, {52, "03/20/1999"}, {63, "09:03:12"}})},
       {"PROFILE.EXEC|file|-|1999-04-12 11:25:10", "README.TXT|file|9600|1999-03-20 09:03:12"}},
      {"VM/CMS", "VM/ESA",
       true,
       {"Filename FileType  Fm Format Lrecl  Records Blocks Date      Time",
        "SUBDIR   DIR       -  DIR        -          -      - 2001-01-01 12:00:00",
        "NOTES    TXT       A1 F         80          2      1 2001-01-02 13:00:00"},
       {"SUBDIR|dir|-|2001-01-01 12:00:00", "NOTES.TXT|file|160|2001-01-02 13:00:00"}},
      {"VMS", "VMS OpenVMS V8.4",
       true,
       {"Directory DISK$USER:[ANONYMOUS]", "",
        "00README.TXT;1          2/4          5-JAN-1999 12:34:56  [SYSTEM]  (RWED,RWED,RE,RE)",
        "SUBDIR.DIR;1            1/3         10-FEB-2000 09:00:00  [USER1,SYSTEM]  (RWE,RWE,RE,E)",
        "A_VERY_LONG_FILE_NAME_INDEED.TXT;2",
        "                        12/15       20-MAR-2001 10:00:00.12  [SYSTEM]  (RWED,RWED,,)", "",
        "Total of 3 files, 15/22 blocks."},
       {"00README.TXT|file|1024|1999-01-05 12:34:56", "SUBDIR|dir|-|2000-02-10 09:00:00",
        "A_VERY_LONG_FILE_NAME_INDEED.TXT|file|6144|2001-03-20 10:00:00"}},
      // A first name with 0, 1 or 2 in column 4 ("PRD2") would match the
      // Connect:Express column check, which runs earlier.
      {"VSE:  Library", "VSE", true, {"IJSYSRS     <Sub Library>", "PRD2        <Sub Library>"},
       {"IJSYSRS|dir|-|-", "PRD2|dir|-|-"}},
      {"VSE:  PowerQueue", "VSE", true, {"PAYJOB.12345.0   120   0   1   2   A"}, {"PAYJOB.12345.0|file|-|-"}},
      {"VSE:  Root Directory", "VSE",
       true,
       {"IJSYSRS     <Library>", "POWER       <Power Queues>", "VTOC        <VSE VTOC>", "ESDS.FILE   Entry Seq VSAM"},
       {"IJSYSRS|dir|-|-", "POWER|dir|-|-", "VTOC|dir|-|-", "ESDS.FILE|file|-|-"}},
      {"VSE:  Sublibrary", "VSE", true, {"PAYROLL  PROC    12  11/05/99  14:12:40  F"},
       {"PAYROLL.PROC|file|-|1999-11-05 14:12:40"}},
      {"VSE:  VSAM Catalog", "VSE", true, {"MY.CLUSTER     01/05/99  12/31/99  1234  K"},
       {"MY.CLUSTER|file|-|1999-01-05 00:00:00"}},
      {"VSE:  VTOC", "VSE", true, {"SYS.WORK.FILE  01/05/99  12/31/99  1234  S"},
       {"SYS.WORK.FILE|file|-|1999-01-05 00:00:00"}},
      {"Wind River VxWorks", "",
       true,
       {"  size          date       time       name", "--------       ------     ------    --------",
        "    512    JAN-01-1999  00:00:00   docs           <DIR>", "  12345    JUN-05-2000  12:34:56   vxWorks"},
       {"docs|dir|512|1999-01-01 00:00:00", "vxWorks|file|12345|2000-06-05 12:34:56"}},
      {"WfFTP", "",
       true,
       {" Volume - drive C: is WIN", " Directory of C:\\FTP", "", "AUTOEXEC BAT       1234  01-05-95  12:00",
        "WINDOWS      <DIR>       01-05-95  12:00", "        2 file(s)       1234 bytes"},
       {"AUTOEXEC.BAT|file|1234|1995-01-05 12:00:00", "WINDOWS|dir|-|1995-01-05 12:00:00"}},
      {"Windows NT", "Windows_NT",
       true,
       {"01-05-20  10:30AM       <DIR>          Neuer Ordner", "01-05-20  12:15PM                 1,234 a b.txt"},
       {"Neuer Ordner|dir|-|2020-01-05 10:30:00", "a b.txt|file|1234|2020-01-05 12:15:00"}},
      {"WinQVT/NET", "",
       true,
       {Columns({{1, "readme-file.txt"}, {26, "      1234"}, {36, "01-05-1995"}, {47, "12:00"}}),
        Columns({{1, "Sub Folder"}, {20, "<DIR>"}, {36, "01-06-1995"}, {47, "13:30"}})},
       {"readme-file.txt|file|1234|1995-01-05 12:00:00", "Sub Folder|dir|-|1995-01-06 13:30:00"}},
      {"Xercom Micro RTOS", "",
       true,
       {"  Start      End     length  File name", " 00000000 00000FFF      4096  BOOT.BIN"},
       {"BOOT.BIN|file|4096|-"}},
  };
}

// Runs every row through the default registry. The checks are non-fatal, so one run reports every
// family that goes wrong. A wrong Format names the parser that claimed the listing instead.
TEST(ListingFormats, EachFamilyIsRecognisedAndParsed) {
  for (const TFamilyCase& c : FamilyCases()) {
    // ParseListing pins the listing clock, so rows whose dates carry no year, such as Unix,
    // Netware and Connect:Express, expect the same year in every run.
    const TParsed parsed = ParseListing(c.Lines, c.Sys, c.Detailed);
    EXPECT_EQ(parsed.Format, c.Format);
    // Tagged with the format because the vector diff alone would not show which row failed.
    EXPECT_EQ(parsed.Entries, c.Entries) << c.Format;
  }
}

// A parser must accept its own family's listing through its own check too
// (not only because no earlier parser claimed it), and every registered
// parser has a row above.
TEST(ListingFormats, EveryRegisteredParserHasARecognisedSample) {
  // The same default registry the parse tests use, read here by index.
  const TFtpListParsers& parsers = DefaultFtpListParsers();
  // Built once outside the loop, since each FamilyCases() call rebuilds the whole table.
  const std::vector<TFamilyCase> cases = FamilyCases();
  // Items accepts indexes 0 to Count()-1; one past that throws, as FindsParsersByExactName shows.
  for (int i = 0; i < parsers.Count(); ++i) {
    const TIdFTPListBase& parser = parsers.Items(i);
    // FamilyCases has no MLST row, so without this skip the sampled check below would fail for it.
    if (parser.GetIdent() == "MLST") continue;  // chosen by name, never by check
    bool sampled = false;
    // Scans every row instead of stopping at the first match, so both TOPS20 rows and both VM/CMS
    // rows must pass their parser's own check.
    for (const TFamilyCase& c : cases)
      if (parser.GetIdent() == c.Format) {
        sampled = true;
        // Uses the row's own sys and detailed flag, the same arguments ParseListing received in
        // the recognition test.
        EXPECT_TRUE(parser.CheckListing(c.Lines, c.Sys, c.Detailed)) << c.Format;
      }
    // Catches a parser added to the registry without a table row. A row whose ident matches no
    // parser fails the recognition test instead, because no parser can report that format.
    EXPECT_TRUE(sampled) << "no sample for " << parser.GetIdent();
  }
}

// Pins the full registration order, with MLST second even though no check ever picks it. A new
// parser must be inserted here at the place it is registered, and moving one changes which check
// sees a listing first.
TEST(ListingRegistry, ChecksRunInTheFixedOrder) {
  const std::vector<std::string> expected = {
      "NLST", "MLST", "AS400", "Bull GCOS7", "Bull GCOS8", "NetManage Chameleon/Newt", "Cisco IOS",
      "Distinct TCP/IP", "EPLF", "Novell Netware", "Hellsoft", "IE-FTPListStyleLong", "IE-FTPListStyleShort",
      "IE-FTPListStyleFileName", "IE-FTPListStyleLibrary", "KA9Q", "MicroWare OS-9", "MPE/iX:  LISTF",
      "MPE/iX:  With POSIX", "MUSIC/SP", "MVS", "MVS:  Partitioned Data Set", "MVS:  JES Queue Interface 1",
      "MVS:  JES Queue Interface 2", "NCSA for MS-DOS (CU/TCP)", "NCSA for MACOS",
      "Novell Netware Print Services for Unix:  DOS Namespace",
      "Novell Netware Print Services for Unix:  NFS Namespace", "OS/2", "PC-NFSD", "PC/TCP ftpsrv.exe",
      "Connect:Express for OS/390", "CONNECT:Enterprise for UNIX", "CONNECT:Enterprise for UNIX$$",
      "CONNECT:Enterprise for UNIX ROOT", "Stratus VOS", "SuperTCP", "Tandem NonStop Guardian", "TOPS20", "TSX+",
      "Unisys Clearpath", "Unix", "Unitree", "VM Virtual Reader", "VM/BFS", "VM/CMS", "VMS", "VSE:  Library",
      "VSE:  PowerQueue", "VSE:  Root Directory", "VSE:  Sublibrary", "VSE:  VSAM Catalog", "VSE:  VTOC",
      "Wind River VxWorks", "WfFTP", "Windows NT", "WinQVT/NET", "Xercom Micro RTOS"};
  std::vector<std::string> names;
  const TFtpListParsers& parsers = DefaultFtpListParsers();
  // Collects idents by index so the comparison reflects registration order, not name order.
  for (int i = 0; i < parsers.Count(); ++i) names.push_back(parsers.Items(i).GetIdent());
  // On failure, vector equality prints both full lists, which shows where something was inserted
  // or moved.
  EXPECT_EQ(names, expected);
}

// Lookup by name is exact: case and trailing blanks both count, and an unknown name gives nullptr
// instead of throwing.
TEST(ListingRegistry, FindsParsersByExactName) {
  const TFtpListParsers& parsers = DefaultFtpListParsers();
  // Fatal, so the test stops before the next line dereferences a null result.
  ASSERT_NE(parsers.FindParserByName("Windows NT"), nullptr);
  EXPECT_EQ(parsers.FindParserByName("Windows NT")->GetIdent(), "Windows NT");
  EXPECT_EQ(parsers.FindParserByName("windows nt"), nullptr);
  EXPECT_EQ(parsers.FindParserByName("Unix "), nullptr);
  // Index Count() is one past the end and must throw EListError instead of reading past the list.
  EXPECT_THROW(parsers.Items(parsers.Count()), EListError);
}

// Listings nobody recognises give an empty folder and no error.
TEST(ListingRegistry, UnknownListingsGiveAnEmptyFolder) {
  // Covers listings of totals only, two totals with a blank line between them, prose, a server
  // error reply and no lines at all.
  const std::vector<TFtpListLines> unknown = {
      {"total 0"},
      {"total 0", "", "insgesamt 0"},
      {"This is not a listing at all."},
      {"550 No files found"},
      {},
  };
  for (const TFtpListLines& lines : unknown) {
    // Uses the default sys and detailed arguments, so each input goes through every check in
    // order; any exception would fail the test.
    const TParsed parsed = ParseListing(lines);
    // The first line serves as the failure tag. The empty listing gets an empty tag, since it has
    // no line to index.
    EXPECT_EQ(parsed.Format, "") << (lines.empty() ? "" : lines[0]);
    EXPECT_TRUE(parsed.Entries.empty());
  }
}

// With the mlsd flag set, ParseListing hands the lines to MLST directly, whatever the sys text or
// the other checks would say.
TEST(ListingRegistry, MlsdListingsAlwaysGoToTheMlstParser) {
  // This line would look like nothing else; MLSD decides, not the checks.
  const TParsed parsed = ParseListing({"type=file;size=1; -rw-r--r-- 1 u g 1 Jan 1 2000 x"}, "UNIX", true, true);
  EXPECT_EQ(parsed.Format, "MLST");
  // Everything after the single blank that follows the facts becomes the name. The size fact gives
  // 1, and with no modify fact the date is "-".
  EXPECT_EQ(parsed.Entries, std::vector<std::string>{"-rw-r--r-- 1 u g 1 Jan 1 2000 x|file|1|-"});
}

// A registry holding only NLST and MLST has no parser for a detailed, non-MLSD listing.
// ParseFtpListing must throw here instead of returning an empty folder.
TEST(ListingRegistry, DetailedListingWithoutParsersIsAnError) {
  // Starts empty, so only the two parsers registered next take part.
  TFtpListParsers namesOnly;
  namesOnly.Register(*DefaultFtpListParsers().FindParserByName("NLST"));
  namesOnly.Register(*DefaultFtpListParsers().FindParserByName("MLST"));
  TFileListItems items;
  try {
    // Detailed and not MLSD: neither registered parser is eligible for this line.
    ParseFtpListing({"-rw-r--r-- 1 u g 1 Jan  5 12:34 a"}, "UNIX", true, false, items, namesOnly);
    // Reached only when the call returns normally, which counts as a failure.
    ADD_FAILURE() << "no error";
  } catch (const EFtpListParserError& e) {
    // Both the message text and the exception's own class name are checked exactly.
    EXPECT_STREQ(e.what(), "Es wurden keine FTP-Listen-Parser registriert.");
    EXPECT_STREQ(e.ClassName(), "EFtpListParserError");
  }
  // A names-only listing still works with these two.
  EXPECT_EQ(ParseFtpListing({"a"}, "UNIX", false, false, items, namesOnly), "NLST");
  // One bare name gives one entry.
  EXPECT_EQ(items.Count(), 1);
}

// A trailing carriage return on each line is dropped before checking and parsing, and a line
// holding only a carriage return yields no entry.
TEST(ListingRegistry, LineEndCarriageReturnsAreIgnored) {
  const TParsed parsed = ParseListing({"01-05-20  12:15PM                 1,234 a b.txt\r", "\r"});
  EXPECT_EQ(parsed.Format, "Windows NT");
  // The name ends at "txt" with no carriage return, "1,234" reads as 1234, and 12:15PM stays
  // 12:15.
  EXPECT_EQ(parsed.Entries, std::vector<std::string>{"a b.txt|file|1234|2020-01-05 12:15:00"});
}

}  // namespace
}  // namespace kavro::testing
