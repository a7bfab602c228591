#pragma once
// The sequential rename engine behind the rename dialog and `olmo-tool renumber`.
//
// Every file of a folder list gets a numbered name in two passes: first to an interim name
// "_" + number + its own extension, which frees every final name, then, in the order of the
// re-read list, to its final name. Renames never replace a file: a rename that cannot be
// done leaves that file where it is (a file stuck at its interim name is put back under its
// former name when possible), and the result counts it.

#include <functional>
#include <string>
#include <vector>

namespace olmo::files {

struct RenamePattern {
    enum class Form { NumberOnly = 0, NameThenNumber = 1, NumberThenName = 2 };
    enum class Extension { Keep = 0, Upper = 1, Lower = 2, Replace = 3 };
    Form form = Form::NumberOnly;
    std::string name;  // text before (NameThenNumber) or after (NumberThenName) the number
    int start = 1;
    int digits = 3;
    Extension extension = Extension::Keep;
    std::string newExtension;  // for Replace, with or without a leading "."
};

// "%.0<digits>d" of value: at least digits digits, zero-padded.
std::string numberText(long long value, int digits);
// The extension of a path: from the last "." after the last "/", with the dot; else empty.
std::string extensionOf(const std::string& path);
// The extension a file gets by the pattern's extension option.
std::string transformExtension(const std::string& extension, const RenamePattern& pattern);
// The file name (no folder) for position index of a file whose extension is extension.
std::string newFileName(const RenamePattern& pattern, int index, const std::string& extension);

// Whether every name the pattern builds is a plain name within the folder: false when the
// name text or the replacement extension holds a path separator (or a NUL).
bool patternStaysInFolder(const RenamePattern& pattern);

struct RenameResult {
    struct Step {
        std::string from;
        std::string to;
    };
    std::vector<Step> renamed;        // original path -> final path, for every file that moved
    std::vector<std::string> failed;  // files that kept (or got back) their former name
    std::vector<std::string> stuck;   // files left at an interim name (could not go back)
};

// files: full paths in list order. relist: returns the folder's matching files (full
// paths) in list order, as the list shows them after the first pass. A pattern whose names
// would leave the folder renames nothing and reports every file as failed.
RenameResult runSequentialRename(const std::vector<std::string>& files,
                                 const RenamePattern& pattern,
                                 const std::function<std::vector<std::string>()>& relist);

}  // namespace olmo::files
