#include "app/ProgramApplication.h"

#include "core/CatalogFormat.h"
#include "core/CatalogReader.h"
#include "core/ReadAhead.h"

bool DeliverShowingReadErrors(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const EInvalidCatalog& e) {
        ShowCatalogReadError(e.what());
    } catch (const EReadBufferError& e) {
        ShowCatalogReadError(e.what());
    }
    return false;
}

bool TProgramApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverShowingReadErrors([&] { return QApplication::notify(receiver, event); });
}
