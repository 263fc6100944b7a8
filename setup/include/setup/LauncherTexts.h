// The launcher's fixed texts, held as the bytes it shows on Windows: code page 932 (Japanese) for the
// messages, ASCII for the rest. Converted only where a person sees them. Immutable, shared freely.
#pragma once

namespace Torvik::Setup::Texts {

extern const char kServiceName[];
extern const char kFirstPackage[];
extern const char kSecondPackage[];
extern const char kInstallerProgram[];
extern const char kInstallerParameters[];
extern const char kCaption[];
extern const char kCaptionAfterFoundService[];
extern const char kWarningServiceFound[];
extern const char kInformationAfterFirstPackage[];
extern const char kFinalServiceFound[];
extern const char kFinalNoService[];
extern const char kDebugServiceName[];
extern const char kDebugDisplayName[];
extern const char kDebugLineEnd[];

}  // namespace Torvik::Setup::Texts
