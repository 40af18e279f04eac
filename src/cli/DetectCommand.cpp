#include "cli/Commands.h"
#include "engine/Catalogue.h"
#include "engine/Detection.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

namespace vestrane::cli {

int Detect(CommandContext& context, const QStringList& arguments) {
    const ParsedArgs parsed = ParseArgs(arguments, {});
    if (parsed.positional.size() != 1) throw UsageError{QStringLiteral("detect takes one FIRMWARE folder")};
    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    const DetectionResult result = CheckApps(context.program, FirmwareArgument(parsed.positional.first()), lookup,
                                             context.WorkFor(QStringLiteral("detect"), true));
    context.progress.Clear();
    // Half a detection would read as "the rest is absent".
    if (result.end.cancelled) throw Cancelled{};
    for (int box : result.PresentBoxes()) context.out << FindEntry(box)->base.toString() << u'\n';
    if (!result.Completed()) throw Error(result.end.error);
    return 0;
}

}  // namespace vestrane::cli
