#include "fill_folder.h"

#include "error_trap.h"
#include "file_paths.h"
#include "folder_scan.h"

namespace filelist {

namespace {

constexpr int kDirectoryBit = 16;

bool TakesFile(const FileSource& source, const std::string& path) {
    return source.isExistingFile(path) && source.attributes(path) != kSkippedAttributes;
}

}  // namespace

FileSource DiskFileSource(platform::MessageBoxService& boxes, platform::EventPump& pump) {
    FileSource source;
    source.scanTree = [&boxes, &pump](std::vector<std::string>& folders) {
        platform::ErrorBox errorBox(boxes);
        fsutil::GetSubDirectories2016(folders, true, fsutil::ScanServices{errorBox, pump, {}});
    };
    source.listFiles = [](const std::string& folder, const std::string& pattern) {
        return fsutil::ListFolderFiles(folder, pattern);
    };
    source.isExistingFile = [](const std::string& path) { return fsutil::IsExistingFile(path); };
    source.attributes = [](const std::string& path) { return fsutil::FileAttributes(path); };
    return source;
}

void AddAllFilesInFolder(FillContext& ctx, const FileSource& source) {
    platform::ErrorBox errorBox(ctx.boxes);
    platform::ErrorTrap t(errorBox, kFolderCommandTag);

    std::string answer;
    t.Line(100, [&] {
        answer =
            ctx.boxes.InputBox(kExtensionPrompt, "", ctx.settings.GetSetting(kExtensionKey, "*"))
                .value_or("");
    });
    if (t.Test(102, [&] { return answer.empty(); })) return;
    t.Line(104, [&] { ctx.settings.SaveSetting(kExtensionKey, answer); });

    std::string folder;
    t.Line(106, [&] {
        folder = ctx.pickFolder(ctx.settings.GetSetting(kLastFolderKey, ""), kFolderInstruction);
    });
    if (t.Test(108, [&] { return folder.empty(); })) return;
    std::string lastFolder;
    t.Line(333, [&] { lastFolder = folder; });
    t.Line(334, [&] { ctx.settings.SaveSetting(kLastFolderKey, lastFolder); });

    t.Line(110, [&] { ctx.pointer.SetPointer(kPointerBusy); });
    std::vector<std::string> folders;
    // The root "/" gives "//" here; NormalizePath makes the file paths single again.
    t.Line(112, [&] { folders.assign(1, folder + fsutil::kSep); });
    t.Line(114, [&] { source.scanTree(folders); });

    t.At(116);
    for (std::string v : folders) {
        t.Line(118, [&] { v.pop_back(); });
        std::vector<std::string> names;
        t.Line(120, [&] { names = source.listFiles(v, "*." + answer); });
        t.At(122);
        for (const std::string& name : names) {
            if (t.Test(124, [&] { return name.starts_with('~'); })) continue;
            std::string path;
            t.Line(126, [&] { path = v + fsutil::kSep + name; });
            if (t.Test(128, [&] { return TakesFile(source, path); })) {
                t.Run([&] { ctx.items.Append(fsutil::NormalizePath(path)); });
            }
            t.At(130);
        }
    }
    t.Line(132, [&] { ctx.pointer.SetPointer(kPointerDefault); });
}

void DropPaths(FillContext& ctx, const std::vector<std::string>& paths, const FileSource& source) {
    for (const std::string& p : paths) {
        try {
            const int attributes = source.attributes(p);
            // A path that vanished between the drag and the drop is skipped.
            if (attributes < 0) continue;
            if ((attributes & kDirectoryBit) == 0) {
                ctx.items.Append(p);
                continue;
            }
            std::vector<std::string> folders{p + fsutil::kSep};
            source.scanTree(folders);
            for (std::string v : folders) {
                v.pop_back();
                for (const std::string& name : source.listFiles(v, "*.*")) {
                    if (name.starts_with('~')) continue;
                    const std::string path = v + fsutil::kSep + name;
                    if (TakesFile(source, path)) ctx.items.Append(fsutil::NormalizePath(path));
                }
            }
        } catch (const platform::ProcedureAborted&) {
            throw;
        } catch (...) {
            // The drop has no error box: a path that cannot be read is skipped.
        }
    }
}

}  // namespace filelist
