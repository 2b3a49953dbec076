// inf_reader.h: what the installer needs to know from a driver's .inf.
//
// The hardware id comes from the models section of the architecture the
// installer is built for ([Manufacturer] "name=models,NTx86,NTamd64" names
// "models.NTamd64" for x64), the service from the install section's
// ".Services" (AddService), the files that must lie beside the .inf from
// [SourceDisksFiles], the catalog from [Version] CatalogFile (decorated
// "CatalogFile.NTamd64" first). %strings% are replaced from [Strings].
//
// The text is the file's bytes: UTF-16LE with its byte-order mark, or an
// 8-bit text (ASCII; other bytes are taken as Latin-1).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::setup {

enum class Arch { X86, X64 };

struct InfFacts {
  std::wstring hardwareId;                // first device of the models section
  std::wstring classGuid;                 // [Version] ClassGuid, with braces
  std::wstring serviceName;               // the device's function service
  std::vector<std::wstring> sourceFiles;  // files the install copies from beside the .inf
  std::wstring catalogFile;               // the signed catalog beside the .inf, if it names one
};

struct InfResult {
  std::optional<InfFacts> facts;
  std::wstring error;  // why there are none
};

InfResult ReadInfFacts(std::string_view infBytes, Arch arch);

// True when any models section of the .inf (any decoration) names the
// hardware id, as a device's hardware id or one of its compatible ids
// (compared without regard to case). Used to find our own copies among the
// .inf files the system keeps.
bool InfDeclaresHardwareId(std::string_view infBytes, std::wstring_view hardwareId);

}  // namespace velmora::setup
