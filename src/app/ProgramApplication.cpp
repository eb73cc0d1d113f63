#include "app/ProgramApplication.h"

#include "core/CatalogFormat.h"
#include "core/CatalogReader.h"
#include "core/ReadAhead.h"

bool TEscapedReadErrors::Deliver(const QEvent*, const std::function<bool()>& deliver) {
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
    return m_readErrors.Deliver(event, [&] { return QApplication::notify(receiver, event); });
}
