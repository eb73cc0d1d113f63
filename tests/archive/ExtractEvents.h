// Runs an extractor and records what it reports: notices, the raised code,
// the begun and ended members, and volume notices.
#pragma once

#include "archive/ArcBase.h"

#include <string>
#include <vector>

struct TExtractEvents {
    std::vector<int> Notices;       // OnError codes but the raised one
    std::vector<std::string> Begun; // OnBegin output paths
    std::vector<std::pair<std::string, bool>> Ended;
    int Raised = 0; // E_RAISE code, 0 when the extraction ended normally

    int Count(int code) const {
        int n = 0;
        for (int c : Notices)
            n += c == code;
        return n;
    }
};

// Extracts archive into dir with keepDirs as UseStoredDirs; prepare may
// set more of the extractor (FileSpec, events) before it runs.
template <typename TExtractor, typename TPrepare>
TExtractEvents RunExtractor(const std::string& archive, const std::string& dir, bool keepDirs,
                            TPrepare prepare) {
    TExtractEvents ev;
    TExtractor x;
    x.SetArchiveFile(archive);
    x.SetExtractDir(dir);
    x.UseStoredDirs = keepDirs;
    x.OnError = [&ev](TZipCommon&, const std::string&, const std::string&, int code) {
        ev.Notices.push_back(code);
    };
    x.OnBegin = [&ev](TUnBase&, const std::string& fn, int, bool&) { ev.Begun.push_back(fn); };
    x.OnEnd = [&ev](TUnBase&, const std::string& fn, bool pass) { ev.Ended.push_back({fn, pass}); };
    prepare(x);
    try {
        x.Extract();
    } catch (const E_RAISE& e) {
        ev.Raised = e.Code();
        // A fatal error fires OnError first: that report is not a notice.
        if (!ev.Notices.empty() && ev.Notices.back() == e.Code()) ev.Notices.pop_back();
    }
    return ev;
}

template <typename TExtractor>
TExtractEvents RunExtractor(const std::string& archive, const std::string& dir, bool keepDirs) {
    return RunExtractor<TExtractor>(archive, dir, keepDirs, [](TExtractor&) {});
}
