/*
 * Binds the fill commands to the disk: folder and drop commands get a DiskFileSource from the
 * context's boxes and pump; sample loading runs under an error trap.
 */
#include "fill_commands.h"

#include "error_trap.h"
#include "fill_folder.h"
#include "fill_samples.h"

namespace filelist {

void AddAllFilesInFolder(FillContext& ctx) {
    AddAllFilesInFolder(ctx, DiskFileSource(ctx.boxes, ctx.pump));
}

void DropPaths(FillContext& ctx, const std::vector<std::string>& paths) {
    DropPaths(ctx, paths, DiskFileSource(ctx.boxes, ctx.pump));
}

void RecordSampleFiles(FillContext& ctx) {
    // Stores only when the snapshot setting is empty, so an existing record stays.
    if (ctx.settings.GetSetting(kSnapshotKey, "").empty()) StoreSampleRecord(ctx);
}

void LoadSampleFiles(FillContext& ctx) {
    platform::ErrorBox errorBox(ctx.boxes);
    platform::ErrorTrap t(errorBox, kLoadSamplesTag);
    t.Line(100, [&] { AppendSampleFiles(ctx); });
}

}  // namespace filelist
