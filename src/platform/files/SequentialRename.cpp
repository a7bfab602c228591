#include "platform/files/SequentialRename.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/files/SafeFileOps.h"

namespace olmo::files {

std::string numberText(long long value, int digits) {
    std::string text = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return value < 0 ? "-" + text : text;
}

std::string extensionOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

std::string transformExtension(const std::string& extension, const RenamePattern& pattern) {
    std::string out = extension;
    switch (pattern.extension) {
        case RenamePattern::Extension::Keep:
            break;
        case RenamePattern::Extension::Upper:
            for (char& c : out)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            break;
        case RenamePattern::Extension::Lower:
            for (char& c : out)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            break;
        case RenamePattern::Extension::Replace:
            out = pattern.newExtension;
            if (out.empty() || out.front() != '.') out.insert(0, ".");
            break;
    }
    return out;
}

std::string newFileName(const RenamePattern& pattern, int index, const std::string& extension) {
    const std::string number =
        numberText(static_cast<long long>(pattern.start) + index, pattern.digits);
    std::string name;
    if (pattern.form == RenamePattern::Form::NameThenNumber) name += pattern.name;
    name += number;
    if (pattern.form == RenamePattern::Form::NumberThenName) name += pattern.name;
    return name + transformExtension(extension, pattern);
}

bool patternStaysInFolder(const RenamePattern& pattern) {
    // The number and a file's own extension never hold a "/"; only the typed texts can. A NUL
    // would cut the path short at the system call. The number keeps every name from being
    // "." or "..".
    const auto plain = [](const std::string& text) {
        return text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
    };
    const bool nameUsed = pattern.form != RenamePattern::Form::NumberOnly;
    const bool extensionUsed = pattern.extension == RenamePattern::Extension::Replace;
    return (!nameUsed || plain(pattern.name)) && (!extensionUsed || plain(pattern.newExtension));
}

RenameResult runSequentialRename(const std::vector<std::string>& files,
                                 const RenamePattern& pattern,
                                 const std::function<std::vector<std::string>()>& relist) {
    RenameResult result;
    // Names that would leave the folder are invalid: every file keeps its name.
    if (!patternStaysInFolder(pattern)) {
        result.failed = files;
        return result;
    }
    // Where each file went in the first pass: interim path -> original path.
    std::map<std::string, std::string> originalOf;
    std::set<std::string> firstPassFailed;

    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        const std::string interim = joinPath(
            folderOf(path),
            "_" +
                numberText(static_cast<long long>(pattern.start) + static_cast<long long>(i),
                           pattern.digits) +
                extensionOf(path));
        if (interim == path) {
            originalOf[path] = path;
            continue;
        }
        if (renameNoReplace(path, interim)) {
            firstPassFailed.insert(path);
            originalOf[path] = path;
        } else {
            originalOf[interim] = path;
        }
    }

    const std::vector<std::string> current = relist();
    for (size_t i = 0; i < current.size(); ++i) {
        const std::string& path = current[i];
        const auto known = originalOf.find(path);
        // A file that appeared between the passes is not ours to rename.
        if (known == originalOf.end()) continue;
        const std::string& original = known->second;
        const std::string target =
            joinPath(folderOf(path), newFileName(pattern, static_cast<int>(i), extensionOf(path)));
        if (target == path) {
            if (path != original) result.renamed.push_back({original, target});
            continue;
        }
        if (!renameNoReplace(path, target)) {
            result.renamed.push_back({original, target});
            continue;
        }
        if (path == original) {
            result.failed.push_back(original);
        } else if (!renameNoReplace(path, original)) {
            result.failed.push_back(original);
        } else {
            result.stuck.push_back(path);
        }
        originalOf.erase(known);
    }
    // Files of the first list that the re-read list no longer shows (vanished, or renamed to
    // a name outside the list by someone else) did not get their numbered name.
    std::set<std::string> seen(current.begin(), current.end());
    for (const auto& [path, original] : originalOf) {
        if (!seen.count(path)) result.failed.push_back(original);
    }
    return result;
}

}  // namespace olmo::files
