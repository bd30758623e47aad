#include "view3d/ui/rendererlib.h"

#include "video/export.h"

TRendererLib::TLoad TRendererLib::Load(const QString& path) {
    Unload();
    lib_.setFileName(path);
    if (!lib_.load()) return TLoad::NotFound;
    void** entry[9] = {
        reinterpret_cast<void**>(&Init3D),     reinterpret_cast<void**>(&Shutdown3D),
        reinterpret_cast<void**>(&ChangeSize), reinterpret_cast<void**>(&DoRender),
        reinterpret_cast<void**>(&SetCamera),  reinterpret_cast<void**>(&ClearEntities),
        reinterpret_cast<void**>(&AddEntity),  reinterpret_cast<void**>(&LoadFile),
        reinterpret_cast<void**>(&FreeFile),
    };
    for (int i = 0; i < 9; ++i) {
        QFunctionPointer f = lib_.resolve(NativeExportName(kRendererExports[i]).c_str());
        if (!f) {
            Unload();
            return TLoad::MissingExport;
        }
        *entry[i] = reinterpret_cast<void*>(f);
    }
    AddModel = reinterpret_cast<TAddModel>(lib_.resolve(kAddModelExport));
    DrawnMode = reinterpret_cast<TDrawnMode>(lib_.resolve(kDrawnModeExport));
    RenderNote = reinterpret_cast<TRenderNote>(lib_.resolve(kRenderNoteExport));
    SetViewModel = reinterpret_cast<TSetViewModel>(lib_.resolve(kSetViewModelExport));
    SetLightStyle = reinterpret_cast<TSetLightStyle>(lib_.resolve(kSetLightStyleExport));
    SetTime = reinterpret_cast<TSetTime>(lib_.resolve(kSetTimeExport));
    return TLoad::Ok;
}

void TRendererLib::Unload() {
    Init3D = nullptr;
    Shutdown3D = nullptr;
    ChangeSize = nullptr;
    DoRender = nullptr;
    SetCamera = nullptr;
    ClearEntities = nullptr;
    AddEntity = nullptr;
    LoadFile = nullptr;
    FreeFile = nullptr;
    AddModel = nullptr;
    DrawnMode = nullptr;
    RenderNote = nullptr;
    SetViewModel = nullptr;
    SetLightStyle = nullptr;
    SetTime = nullptr;
    if (lib_.isLoaded()) lib_.unload();
}

QString DefaultRendererPath() { return QString::fromStdString(DefaultRendererFile()); }
