/*
 * Deletes, moves or copies a list of files, with confirmations, progress and warnings shown
 * through prompts(). A delete asks once, then sends the files to the trash in batches of
 * files::kTrashBatchSize; a file the trash rejects is either warned about or, when there is no
 * trash, deleted permanently after its own confirmation. A move or copy first checks that the
 * destination is a folder, then handles each file in turn and asks before replacing a name that
 * already exists. Each operation returns 0 when every file was handled and 1 otherwise.
 */
#include "model/ShellFileOp.h"

#include <QFile>
#include <QFileInfo>

#include "model/UiPrompts.h"
#include "platform/files/SafeFileOps.h"
#include "platform/files/Trash.h"

namespace olmo {

namespace {

// Turns the path into the local 8-bit encoding, because the files:: functions take std::string
// paths.
std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString reason(std::error_code error) {
    return QString::fromLocal8Bit(error.message().c_str());
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

constexpr auto kTrashBatch = static_cast<qsizetype>(files::kTrashBatchSize);

// Handles a file the trash did not take: a warning, or when there is no trash a permanent
// delete if the user agrees. Returns false when the file is still there. permanentForAll
// carries "Yes to all".
bool handleUntrashed(const QString& path, const files::TrashResult& result, bool several,
                     bool& permanentForAll, bool& cancelled) {
    if (result.status != files::TrashResult::Status::NoTrash) {
        prompts().warning(QStringLiteral("「%1」をごみ箱に移動できませんでした。\n%2")
                              .arg(nameOf(path), reason(result.error)));
        return false;
    }
    // Once "Yes to all" has been chosen, every later file that cannot go to the trash is deleted
    // without asking again.
    if (!permanentForAll) {
        const auto buttons =
            several ? UiPrompts::Yes | UiPrompts::YesToAll | UiPrompts::No | UiPrompts::Cancel
                    : UiPrompts::Yes | UiPrompts::No;
        const auto answer = prompts().confirm(
            QStringLiteral(
                "「%1」はごみ箱に移動できません。\n完全に削除しますか？（元に戻せません）")
                .arg(nameOf(path)),
            buttons, UiPrompts::Icon::Warning);
        // Cancel also returns false, because it is neither Yes nor YesToAll. A plain No returns
        // false too, but leaves cancelled unset, so the loop goes on.
        if (answer == UiPrompts::Cancel) cancelled = true;
        if (answer == UiPrompts::YesToAll) permanentForAll = true;
        if (answer != UiPrompts::Yes && answer != UiPrompts::YesToAll) return false;
    }
    if (const auto e = files::deletePermanently(local(path))) {
        prompts().warning(
            QStringLiteral("「%1」を削除できませんでした。\n%2").arg(nameOf(path), reason(e)));
        return false;
    }
    return true;
}

int deleteFiles(const QStringList& paths) {
    const QString question =
        paths.size() == 1
            ? QStringLiteral("「%1」をごみ箱に移動しますか？").arg(nameOf(paths.front()))
            : QStringLiteral("これら %1 個のファイルをごみ箱に移動しますか？").arg(paths.size());
    // Declining here returns 1 without touching any file.
    if (prompts().confirm(question, UiPrompts::Yes | UiPrompts::No) != UiPrompts::Yes) return 1;
    auto progress = prompts().startProgress(QStringLiteral("ごみ箱に移動しています..."),
                                            static_cast<int>(paths.size()));
    const bool several = paths.size() > 1;
    bool allDone = true;
    bool permanentForAll = false;
    bool cancelled = false;
    // Progress and the cancel check happen only between batches, so a batch that has started
    // always finishes. Progress shows the index and name of each batch's first file.
    for (qsizetype first = 0; first < paths.size() && !cancelled; first += kTrashBatch) {
        progress->setProgress(static_cast<int>(first), nameOf(paths[first]));
        if (progress->wasCancelled()) {
            cancelled = true;
            break;
        }
        const QStringList batch = paths.mid(first, kTrashBatch);
        std::vector<std::string> localPaths;
        for (const QString& path : batch) localPaths.push_back(local(path));
        const auto results = files::moveAllToTrash(localPaths);
        // Results are read by the same index as the batch. After a cancel inside this batch, the
        // remaining failures count as not done and no prompt is shown for them.
        for (qsizetype k = 0; k < batch.size(); ++k) {
            const auto& result = results[static_cast<std::size_t>(k)];
            if (result.ok()) continue;
            if (cancelled ||
                !handleUntrashed(batch[k], result, several, permanentForAll, cancelled))
                allDone = false;
        }
    }
    // Fills the progress to the end, even after a cancel.
    progress->setProgress(static_cast<int>(paths.size()), QString());
    return allDone && !cancelled ? 0 : 1;
}

enum class Conflict { Replace, Skip, Cancel };

Conflict askReplace(const QString& target, bool& replaceAll) {
    // After "Yes to all", every later conflict is replaced without a prompt.
    if (replaceAll) return Conflict::Replace;
    const auto answer =
        prompts().confirm(QStringLiteral("「%1」は既に %2 にあります。\n置き換えますか？")
                              .arg(nameOf(target), QFileInfo(target).absolutePath()),
                          UiPrompts::Yes | UiPrompts::YesToAll | UiPrompts::No | UiPrompts::Cancel);
    switch (answer) {
        case UiPrompts::YesToAll:
            replaceAll = true;
            return Conflict::Replace;
        case UiPrompts::Yes:
            return Conflict::Replace;
        case UiPrompts::No:
            return Conflict::Skip;
        // Any other answer, Cancel included, stops the whole transfer.
        default:
            return Conflict::Cancel;
    }
}

int transferFiles(const QStringList& paths, const QString& destination, FileOperation operation) {
    const bool move = operation == FileOperation::Move;
    const QString verb = move ? QStringLiteral("移動") : QStringLiteral("コピー");
    if (!QFileInfo(destination).isDir()) {
        prompts().warning(
            QStringLiteral("%1先のフォルダがありません。\n%2").arg(verb, destination));
        return 1;
    }
    auto progress = prompts().startProgress(QStringLiteral("%1しています...").arg(verb),
                                            static_cast<int>(paths.size()));
    bool allDone = true;
    bool replaceAll = false;
    for (int i = 0; i < paths.size(); ++i) {
        const QString& source = paths[i];
        progress->setProgress(i, nameOf(source));
        // A cancel returns 1 at once: files handled before it stay moved or copied, and progress
        // is not filled to the end.
        if (progress->wasCancelled()) return 1;
        // The target keeps the source's file name inside the destination folder.
        const QString target =
            QFileInfo(destination + QLatin1Char('/') + nameOf(source)).absoluteFilePath();
        // A file that would be moved or copied onto itself is warned about and counted as not
        // done, but the rest go on.
        if (files::sameFile(local(source), local(target))) {
            prompts().warning(
                QStringLiteral("「%1」は%2先と同じファイルです。").arg(nameOf(source), verb));
            allDone = false;
            continue;
        }
        std::error_code error;
        // Whether the target exists picks between the replacing and the no-replace operation; a
        // skipped conflict counts as not done.
        if (files::pathExists(local(target))) {
            const Conflict c = askReplace(target, replaceAll);
            if (c == Conflict::Cancel) return 1;
            if (c == Conflict::Skip) {
                allDone = false;
                continue;
            }
            error = move ? files::moveFileReplacing(local(source), local(target))
                         : files::copyFileReplacing(local(source), local(target));
        } else {
            error = move ? files::moveFileNoReplace(local(source), local(target))
                         : files::copyFileNoReplace(local(source), local(target));
        }
        if (error) {
            allDone = false;
            prompts().warning(QStringLiteral("「%1」を%2できませんでした。\n%3")
                                  .arg(nameOf(source), verb, reason(error)));
        }
    }
    progress->setProgress(static_cast<int>(paths.size()), QString());
    return allDone ? 0 : 1;
}

}  // namespace

int ShellFileOperation(const QStringList& paths, const QString& destination,
                       FileOperation operation) {
    // -1 sets an empty list apart from a failed operation, which returns 1.
    if (paths.isEmpty()) return -1;
    if (operation == FileOperation::Delete) return deleteFiles(paths);
    return transferFiles(paths, destination, operation);
}

}  // namespace olmo
