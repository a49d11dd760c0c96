/*
 * Tests how TConfiguration loads and saves the zoveziru XML settings file. Covered are the
 * defaults written on a first start, the order and escaping of saved elements, case-insensitive
 * reading of hand-written files, upgrading older password forms, proxy entries, and a one-time
 * conversion of an older layout that keeps a .bak copy. Each Load builds fresh settings objects
 * and a new TConfiguration on the same file, like a new start of the program, so every check sees
 * only what reached the file. Write-on-destroy is turned off on every storage, so the bytes
 * checked are the ones that load, conversion and save themselves wrote.
 */
#include "settings/Configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/TempDir.h"

namespace kavro {
namespace {

namespace fs = std::filesystem;

class ConfigurationTest : public ::testing::Test {
protected:
  // Reads the raw bytes, so the byte order mark and the CR LF line ends are compared exactly.
  static std::string ReadAll(const std::string& file) { return test::TTempDir::Read(file); }
  // Binary mode keeps the test's bytes free of newline translation.
  void WriteFile(const std::string& bytes) { std::ofstream(FFile, std::ios::binary) << bytes; }

  // What a fresh start of the program finds in the file.
  struct TLoaded {
    std::string Protocol;
    TFileTransferSettings Settings;
    // The system proxy query returns an empty result, so the host's own proxy setup plays no part.
    TProxySettings Proxy{[] { return TSystemProxyInfo{}; }};
    TTrustedCertificates Trusted;
  };
  // Loading can itself write the file: a first start creates it, and older forms are converted in
  // place.
  std::unique_ptr<TLoaded> Load() {
    auto loaded = std::make_unique<TLoaded>();
    TConfiguration config(FFile);
    config.XMLFileStorage().SetWriteOnDestroy(false);
    config.LoadConfiguration(loaded->Protocol, loaded->Settings, loaded->Proxy, &loaded->Trusted);
    return loaded;
  }

  test::TTempDir FDir;
  // The file lives in a fresh temporary folder, so each test begins without one.
  std::string FFile = FDir / "zoveziru.cfg";
};

TEST_F(ConfigurationTest, FirstStartCreatesTheFileAtOnce) {
  auto loaded = Load();
  EXPECT_EQ(loaded->Protocol, "FTP");
  EXPECT_EQ(loaded->Settings.Port(), 0);
  EXPECT_EQ(loaded->Settings.Timeout(), -1);
  EXPECT_EQ(loaded->Settings.Server(), "");
  EXPECT_TRUE(loaded->Settings.IsBase64());
  EXPECT_EQ(loaded->Proxy.ProxyConfig(), pcNone);
  EXPECT_FALSE(loaded->Proxy.HttpProxy()->Enabled());
  // Even a first start writes the file at once: a UTF-8 BOM, CR LF line ends, two-space
  // indentation, an empty PasswordEnc and IsBase64 TRUE.
  EXPECT_EQ(ReadAll(FFile),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
            "<zoveziru>\r\n"
            "  <FTP>\r\n"
            "    <PasswordEnc/>\r\n"
            "    <IsBase64>TRUE</IsBase64>\r\n"
            "  </FTP>\r\n"
            "</zoveziru>\r\n");
}

TEST_F(ConfigurationTest, SaveWritesThePropertiesInOrderAndLoadReadsThemBack) {
  Load();  // the first start's FTP section stays when another protocol is saved
  TFileTransferSettings settings;
  settings.SetServer("dav.example.com");
  settings.SetPort(443);
  settings.SetUser("kunde");
  const std::string password = "ein-Passwort-mit-29-Zeichen!!";  // a stored form of 76 + CR LF + 4
  settings.SetPassword(password);
  settings.SetSavePassword(true);
  settings.SetTimeout(30);
  TProxySettings proxy([] { return TSystemProxyInfo{}; });
  proxy.SetProxyConfig(pcCustom);
  proxy.HttpProxy()->SetServer("hp");
  proxy.HttpProxy()->SetPort(3128);
  proxy.FTPProxy()->SetServer("fp");
  proxy.FTPProxy()->SetUsername("fu");
  proxy.FTPProxy()->SetPassword("klartext");
  TTrustedCertificates trusted;
  // The fingerprint is stored for a host and port; the check after reloading looks it up with the
  // host in other case.
  const std::string fingerprint(64, 'a');
  trusted.Add("dav.example.com", 443, fingerprint);
  {
    TConfiguration config(FFile);
    config.XMLFileStorage().SetWriteOnDestroy(false);
    ASSERT_TRUE(config.SaveConfiguration("WebDAV", settings, proxy, &trusted));
  }
  const std::string file = ReadAll(FFile);
  const std::string passwordEnc = PasswordToStoredForm(password);
  // The stored form breaks its line after 76 characters. In the element text that CR LF is written
  // as the character references &#13;&#10;, which the expected WebDAV section below spells out.
  ASSERT_EQ(passwordEnc.substr(76, 2), "\r\n");
  const std::string webdav =
      "  <WebDAV>\r\n"
      "    <Server>dav.example.com</Server>\r\n"
      "    <Port>443</Port>\r\n"
      "    <User>kunde</User>\r\n"
      "    <PasswordEnc>" + passwordEnc.substr(0, 76) + "&#13;&#10;" + passwordEnc.substr(78) + "</PasswordEnc>\r\n"
      "    <Debug>FALSE</Debug>\r\n"
      "    <NonSecure>FALSE</NonSecure>\r\n"
      "    <Timeout>30</Timeout>\r\n"
      "    <IsBase64>TRUE</IsBase64>\r\n"
      "    <SavePassword>TRUE</SavePassword>\r\n"
      "  </WebDAV>\r\n";
  EXPECT_NE(file.find(webdav), std::string::npos) << file;
  EXPECT_NE(file.find("  <MainFTPForm>\r\n    <Protocol>WebDAV</Protocol>\r\n  </MainFTPForm>\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("<ProxyConfig>pcCustom</ProxyConfig>\r\n    <UseSameProxy>FALSE</UseSameProxy>\r\n"
                      "    <HttpProxy>\r\n      <Server>hp</Server>\r\n      <Port>3128</Port>\r\n"),
            std::string::npos);
  // Unlike the transfer password, the FTP proxy password is written as plain text.
  EXPECT_NE(file.find("<Password>klartext</Password>"), std::string::npos);
  EXPECT_NE(file.find("<FTP>\r\n    <PasswordEnc/>"), std::string::npos) << "the other section stays";

  auto loaded = Load();
  EXPECT_EQ(loaded->Protocol, "WebDAV");
  EXPECT_EQ(loaded->Settings.Server(), "dav.example.com");
  EXPECT_EQ(loaded->Settings.Port(), 443);
  EXPECT_EQ(loaded->Settings.Password(), password);
  EXPECT_EQ(loaded->Settings.PasswordEnc(), passwordEnc);
  EXPECT_EQ(loaded->Settings.Timeout(), 30);
  EXPECT_EQ(loaded->Proxy.ProxyConfig(), pcCustom);
  EXPECT_EQ(loaded->Proxy.HttpProxy()->Server(), "hp");
  // UseSameProxy is off and no HTTPS server was set, so that entry reads back empty.
  EXPECT_EQ(loaded->Proxy.HttpsProxy()->Server(), "");
  EXPECT_EQ(loaded->Proxy.FTPProxy()->Password(), "klartext");
  // The lookup uses other letter case for the host than the one stored, and still finds the entry.
  EXPECT_TRUE(loaded->Trusted.Contains("DAV.example.com", 443, fingerprint));
}

TEST_F(ConfigurationTest, ReadsAHandWrittenFileWithoutRegardToCase) {
  WriteFile("<?xml version=\"1.0\"?>\n<ZOVEZIRU>\n<mainftpform><PROTOCOL>FTP</PROTOCOL></mainftpform>\n"
            "<ftp><server>host</server><PORT>oops</PORT><isbase64>yes</isbase64>"
            "<SAVEPASSWORD>y</SAVEPASSWORD></ftp>\n"
            "<proxy><proxyconfig>PCCUSTOM</proxyconfig><usesameproxy>1</usesameproxy>"
            "<ftpproxy><server>same</server></ftpproxy></proxy>\n"
            "<trustedcertificates><x><host>h</host><port>21</port><fingerprint>zz</fingerprint></x>"
            "<y><host>h</host><port>21</port><fingerprint>" + std::string(64, 'B') +
            "</fingerprint></y></trustedcertificates>\n</ZOVEZIRU>\n");
  // The file mixes letter cases in element names and values (PCCUSTOM, yes, y) and has a port that
  // is no number.
  auto loaded = Load();
  EXPECT_EQ(loaded->Settings.Server(), "host");
  // The -1 that "oops" reads as ends up in the port as 65535.
  EXPECT_EQ(loaded->Settings.Port(), 65535) << "a port that is no number reads as -1";
  EXPECT_TRUE(loaded->Settings.SavePassword());
  EXPECT_EQ(loaded->Proxy.ProxyConfig(), pcCustom);
  EXPECT_TRUE(loaded->Proxy.UseSameProxy());
  // With one proxy for everything the three elements are read into the same
  // entry; the last one read wins.
  EXPECT_EQ(loaded->Proxy.HttpProxy()->Server(), "same");
  // The damaged certificate entry is skipped, the good one kept.
  EXPECT_EQ(loaded->Trusted.Entries().size(), 1u);
  // The fingerprint was stored in uppercase and is found in lowercase; the entry whose fingerprint
  // is "zz" is the one dropped.
  EXPECT_TRUE(loaded->Trusted.Contains("h", 21, std::string(64, 'b')));
}

TEST_F(ConfigurationTest, PasswordOfTheFormBeforeBase64IsConverted) {
  // Without IsBase64 (or with IsBase64 FALSE) PasswordEnc holds XorPassword of
  // the password itself.
  for (const char* isBase64 : {"", "<IsBase64>FALSE</IsBase64>"}) {
    // The scrambled bytes go into the element directly, with no Base64 step.
    WriteFile("<zoveziru><FTP><Server>s</Server><PasswordEnc>" + XorPassword("geheim") + "</PasswordEnc>" +
              isBase64 + "<SavePassword>TRUE</SavePassword></FTP></zoveziru>");
    auto loaded = Load();
    EXPECT_EQ(loaded->Settings.Password(), "geheim") << isBase64;
    // Loading switches the settings to Base64 and also rewrites the file, as the direct reads
    // below show. A second load therefore finds the Base64 form and must not convert it again.
    EXPECT_TRUE(loaded->Settings.IsBase64());

    TXMLFileStorage file(FFile);
    file.SetWriteOnDestroy(false);
    EXPECT_EQ(file.ReadString("FTP\\PasswordEnc", ""), PasswordToStoredForm("geheim"));
    EXPECT_TRUE(file.ReadBoolean("FTP\\IsBase64", false));
    EXPECT_EQ(Load()->Settings.Password(), "geheim") << "converted only once";
  }
}

// PasswordEnc is read before SavePassword: without a SavePassword element the
// password serves this run, and the next save keeps no password.
TEST_F(ConfigurationTest, PasswordWithoutSavePasswordServesThisRunOnly) {
  WriteFile("<zoveziru><FTP><PasswordEnc>" + PasswordToStoredForm("geheim") +
            "</PasswordEnc><IsBase64>TRUE</IsBase64></FTP></zoveziru>");
  // SavePassword is read after PasswordEnc and is missing, so the decoded password is kept but
  // SavePassword ends up false.
  auto loaded = Load();
  EXPECT_EQ(loaded->Settings.Password(), "geheim");
  EXPECT_FALSE(loaded->Settings.SavePassword());

  TConfiguration config(FFile);
  config.XMLFileStorage().SetWriteOnDestroy(false);
  // No trusted certificates are passed to this save.
  ASSERT_TRUE(config.SaveConfiguration(loaded->Protocol, loaded->Settings, loaded->Proxy));
  EXPECT_NE(ReadAll(FFile).find("<PasswordEnc/>"), std::string::npos);
  EXPECT_EQ(Load()->Settings.Password(), "");
}

TEST_F(ConfigurationTest, OneProxyForAllIsWrittenUnderEveryKind) {
  TFileTransferSettings settings;
  TProxySettings proxy([] { return TSystemProxyInfo{}; });
  proxy.SetProxyConfig(pcCustom);
  proxy.SetUseSameProxy(true);
  proxy.HttpProxy()->SetServer("p");
  proxy.HttpProxy()->SetPort(8080);
  TConfiguration config(FFile);
  config.XMLFileStorage().SetWriteOnDestroy(false);
  ASSERT_TRUE(config.SaveConfiguration("FTP", settings, proxy));
  // Each of the three kinds must carry the same Server and Port, with Username and Password as
  // empty self-closing elements.
  const std::string entry =
      ">\r\n      <Server>p</Server>\r\n      <Port>8080</Port>\r\n      <Username/>\r\n"
      "      <Password/>\r\n    </";
  const std::string file = ReadAll(FFile);
  for (const char* kind : {"HttpProxy", "HttpsProxy", "FTPProxy"})
    EXPECT_NE(file.find(std::string("<") + kind + entry + kind + ">"), std::string::npos) << kind << "\n" << file;
}

TEST_F(ConfigurationTest, SystemProxyEntriesAreOverriddenByTheFileAndMissingOnesFail) {
  WriteFile("<zoveziru><FTP><IsBase64>TRUE</IsBase64></FTP><Proxy><ProxyConfig>pcSystem</ProxyConfig>"
            "<HttpProxy><Server>from-file</Server><Port>1</Port></HttpProxy></Proxy></zoveziru>");
  {
    std::string protocol;
    TFileTransferSettings settings;
    // A system answer with one server makes one entry serve every kind, and the file's HttpProxy
    // element then fills that shared entry.
    TProxySettings proxy([] { return TSystemProxyInfo{TProxyAccessType::patNamedProxy, "system:8080"}; });
    TConfiguration config(FFile);
    config.XMLFileStorage().SetWriteOnDestroy(false);
    config.LoadConfiguration(protocol, settings, proxy);
    EXPECT_EQ(proxy.HttpProxy()->Server(), "from-file");
    EXPECT_EQ(proxy.FTPProxy()->Server(), "from-file") << "one system proxy serves every kind";
  }
  std::string protocol;
  TFileTransferSettings settings;
  TProxySettings proxy(
      [] { return TSystemProxyInfo{TProxyAccessType::patNamedProxy, "http=a:1 ftp=b:2"}; });
  TConfiguration config(FFile);
  config.XMLFileStorage().SetWriteOnDestroy(false);
  // This system list names http and ftp but no https, and the load then throws
  // EProgrammerNotFound, the error that a missing entry's lookup gives in the proxy tests.
  EXPECT_THROW(config.LoadConfiguration(protocol, settings, proxy), EProgrammerNotFound);
}

// A printf format whose four %s fill NonSecure, ProxyType, the FTP proxy port and the HTTP proxy's
// Enabled. It uses the older element names (Host, Username, a plain Password, TimeoutCustom) and
// top-level proxy sections.
const char* const kOldLayout =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<zoveziru>\n"
    "  <FTP><Host>ftp.example.com</Host><Port>2121</Port><Username>kunde</Username>"
    "<Password>geheim</Password><Passive>true</Passive><UseMLIS>false</UseMLIS>"
    "<NonSecure>%s</NonSecure><TimeoutCustom>30</TimeoutCustom></FTP>\n"
    "  <FTPProxy><ProxyType>%s</ProxyType><Host>ftpproxy</Host><UserName>pu</UserName>"
    "<Password>pp</Password><Port>%s</Port></FTPProxy>\n"
    "  <HTTPProxy><Name>n</Name><Tag>0</Tag><Enabled>%s</Enabled><Host>webproxy</Host><Port>3128</Port>"
    "<Username>hu</Username><Password>hp</Password></HTTPProxy>\n"
    "</zoveziru>\n";

std::string OldLayout(const char* nonSecure, const char* proxyType, const char* ftpProxyPort,
                      const char* httpEnabled) {
  char buffer[2048];
  // snprintf cuts off any output that doesn't fit the buffer.
  std::snprintf(buffer, sizeof buffer, kOldLayout, nonSecure, proxyType, ftpProxyPort, httpEnabled);
  return buffer;
}

TEST_F(ConfigurationTest, OldLayoutIsConvertedOnceAndKeptAsBackup) {
  struct Case {
    const char* httpEnabled;
    const char* proxyType;
    TProxyConfig config;
    const char* httpServer;  // of the HTTP entry, "" when none
    const char* ftpServer;
  };
  // An enabled HTTP proxy gives pcCustom with only the HTTP entry. FPCMNONE in uppercase still
  // means none. fpcmUserSite with HTTP off gives pcCustom with only the FTP entry, which takes the
  // old port and user name.
  const Case cases[] = {
      {"TRUE", "fpcmUserSite", pcCustom, "webproxy", ""},
      {"false", "FPCMNONE", pcNone, "", ""},
      {"false", "fpcmUserSite", pcCustom, "", "ftpproxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.httpEnabled) + "/" + c.proxyType);
    // NonSecure is "1", which must read as true.
    const std::string original = OldLayout("1", c.proxyType, "2100", c.httpEnabled);
    WriteFile(original);
    std::ofstream(FFile + ".bak") << "an older backup";  // replaced, or conversion would repeat forever

    auto loaded = Load();
    EXPECT_EQ(loaded->Protocol, "FTP");
    EXPECT_EQ(loaded->Settings.Server(), "ftp.example.com");
    EXPECT_EQ(loaded->Settings.Port(), 2121);
    EXPECT_EQ(loaded->Settings.User(), "kunde");
    EXPECT_EQ(loaded->Settings.Password(), "geheim");
    EXPECT_TRUE(loaded->Settings.NonSecure());
    EXPECT_EQ(loaded->Proxy.ProxyConfig(), c.config);
    EXPECT_EQ(loaded->Proxy.HttpProxy()->Server(), c.httpServer);
    EXPECT_EQ(loaded->Proxy.FTPProxy()->Server(), c.ftpServer);
    if (*c.ftpServer) {
      EXPECT_EQ(loaded->Proxy.FTPProxy()->Port(), 2100);
      EXPECT_EQ(loaded->Proxy.FTPProxy()->Username(), "pu");
    }

    // The backup holds the original bytes exactly, replacing the older backup that was written
    // before the load.
    EXPECT_EQ(ReadAll(FFile + ".bak"), original);
    TXMLFileStorage file(FFile);
    file.SetWriteOnDestroy(false);
    // The old element names are gone, and the plain password now sits in PasswordEnc in its stored
    // form.
    EXPECT_FALSE(file.PathExists("FTP\\Host"));
    EXPECT_FALSE(file.PathExists("MainFTPForm\\Protocol")) << "the protocol name is not written";
    EXPECT_FALSE(file.PathExists("HTTPProxy"));
    EXPECT_EQ(file.ReadString("FTP\\Server", ""), "ftp.example.com");
    EXPECT_EQ(file.ReadString("FTP\\PasswordEnc", ""), PasswordToStoredForm("geheim"));

    // The next start reads the converted file as it is.
    auto again = Load();
    EXPECT_EQ(again->Settings.Server(), "ftp.example.com");
    EXPECT_EQ(again->Settings.Password(), "geheim");
    EXPECT_EQ(again->Proxy.ProxyConfig(), c.config);
    // The second load leaves the backup untouched, so the converted file wasn't taken for the old
    // layout again.
    EXPECT_EQ(ReadAll(FFile + ".bak"), original);
  }
}

TEST_F(ConfigurationTest, BadOldLayoutFailsAndStaysInPlace) {
  // Values that the old layout can't convert; each is expected to raise EConvertError with the
  // German message given.
  const std::pair<std::string, const char*> cases[] = {
      {OldLayout("", "fpcmNone", "1", "false"), "'' ist kein gültiger Boolescher Wert"},
      {OldLayout("ja", "fpcmNone", "1", "false"), "'ja' ist kein gültiger Boolescher Wert"},
      {OldLayout("0", "fpcmUserSite", "abc", "false"), "'abc' ist kein gültiger Integerwert"},
  };
  for (const auto& [content, message] : cases) {
    WriteFile(content);
    try {
      Load();
      ADD_FAILURE() << "no error for " << message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), message);
    }
    // A failed conversion leaves the file as it was and creates no backup.
    EXPECT_EQ(ReadAll(FFile), content);
    EXPECT_FALSE(fs::exists(FFile + ".bak"));
  }
  // A root element other than zoveziru is rejected, even though it holds an old-layout element.
  WriteFile("<andere><FTP><Host>h</Host></FTP></andere>");
  EXPECT_THROW(Load(), EConfigurationError);
  WriteFile("<zoveziru><FTP><Host>h</FTP>");
  EXPECT_THROW(Load(), EConfigurationError) << "a malformed file is reported by the current-layout load";
}

}  // namespace
}  // namespace kavro
