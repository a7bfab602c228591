#include "app/Startup.h"

#include "app/MainP.h"
#include "app/SingleInstance.h"
#include "codecs/Picture.h"
#include "codecs/WriterRegistry.h"
#include "png/GLDPNG.h"
#include "widgets/UiServices.h"

namespace olmo {

void registerPictureFormats() {
    PictureRegistry& registry = PictureRegistry::instance();
    registerCoreFormats(registry);
    registerPngFormat(registry);
    // The formats only Qt reads (ICO, CUR) are registered by the application object.
    WriterRegistry& writers = WriterRegistry::instance();
    registerCoreWriters(writers);
    registerPngWriter(writers);
}

std::unique_ptr<TMain> startMainWindow(SingleInstance& guard, const QStringList& arguments) {
    if (!guard.tryAcquire()) {
        // The running instance is left alone and this command line is dropped.
        ui().plain(QStringLiteral("アプリケーションは既に起動しています"));
        return nullptr;
    }
    return std::make_unique<TMain>(arguments);
}

}  // namespace olmo
