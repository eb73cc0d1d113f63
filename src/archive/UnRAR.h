// Extracts RAR archives through the RAR library layer (platform/rar): it
// decodes nothing itself. Volume sets, solid archives and the library's
// result codes are handled as the layer gives them. Members are named and
// placed as by every extractor (UseStoredDirs, the framework's output
// checks); a member that fails its check or cannot be made is reported by
// name and left out, and the rest is still extracted.
#pragma once

#include "archive/ArcBase.h"

#include <functional>
#include <string>
#include <vector>

class TUnRAR : public TUnBase {
public:
    // Text for the wait window while members are passed over ("Scanning for
    // file to extract..."); the owner binds it to the window when shown.
    std::function<void(const std::string& text)> OnWaitText;

    // Extracts the wanted members. Errors of the archive fire
    // OnError("RAR Error") and throw E_RAISE, those of one member name its
    // output; a damaged header that ends the walk raises its own code,
    // naming the member it held where that can still be read. The
    // component's Cancel flag, set while a member is written (from
    // OnProgress), stops it. A run that wrote nothing raises 26999
    // "Nothing to do", as with every kind.
    void Extract();
    // The generic entry of the extractors runs Extract.
    void ExtractFiles() override { Extract(); }

    // Maps a library result to the archive error code, or 0 when it passes.
    static int RarErrorCode(int result);
    // The code of a damaged header that ended the library's walk (a header
    // CRC error, a header that is none, an archive cut short), as the
    // listing gives it; 0 for other results.
    static int HeaderDamageCode(int result);

private:
    void CheckRarError(int result);
};
