#pragma once
// The callback types through which transfer objects and the worker report
// progress, completion, fresh listings and errors. Each is a callable bound to
// one receiver; an empty (unassigned) event is simply not raised.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/Object.h"

namespace kavro {

class TFileListItems;

enum TWorkMode {
  wmRead,   // bytes flow into the program: downloads and listings
  wmWrite   // bytes flow out: uploads
};

// AWorkCountMax: expected byte count, 0 for a stream of open length.
using TWorkBeginEvent = std::function<void(TObject* ASender, TWorkMode AWorkMode, int64_t AWorkCountMax)>;
// AWorkCount: total moved since the matching begin (not an increment).
using TWorkEvent = std::function<void(TObject* ASender, TWorkMode AWorkMode, int64_t AWorkCount)>;
using TWorkEndEvent = std::function<void(TObject* ASender, TWorkMode AWorkMode)>;
// DestDir: the folder whose content changed (may be empty).
using TTransferEndEvent = std::function<void(const std::string& DestDir, bool IsDownload)>;
// FileList belongs to the producing transfer; valid until it lists or changes
// folder again. The receiver may append entries during the call.
using TRefreshListingEvent =
    std::function<void(TObject* Sender, const std::string& CurrentDir, TFileListItems& FileList)>;
// E is valid only during the call.
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Class name for the status log: the kavro::Exception's own name, or a
// generic one for foreign exceptions.
const char* ExceptionClassName(const std::exception& e) noexcept;

}  // namespace kavro
