// The preview window: the pages of a report as they are produced, with
// paging, zoom steps, full screen, printing and closing, also while the
// pages are still being produced (then production stops first and the
// window goes once it has).
#pragma once

#include "platform/report/ReportPreview.h"

#include <QRect>
#include <QWidget>

class QComboBox;
class QLabel;
class QStatusBar;
class QTimer;
class QToolButton;
class TQRForm;

class TPreviewForm : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewForm(QWidget* parent = nullptr);
    ~TPreviewForm() override;

    static const int ZoomSteps[18];

    TQRForm* Report = nullptr; // the report producing the pages
    int PageCount = 0;

    TQRPreview* QRPreview;
    QComboBox* PageCombo;
    QComboBox* ZoomCombo;
    QToolButton* BtnFirstPage;
    QToolButton* BtnPrevPage;
    QToolButton* BtnNextPage;
    QToolButton* BtnLastPage;
    QToolButton* BtnZoomPage;
    QToolButton* BtnZoom100;
    QToolButton* BtnZoomWidth;
    QToolButton* BtnPrint;
    QToolButton* BtnFullScreen;
    QToolButton* BtnClose;
    QStatusBar* StatusBar;
    QLabel* StatusPanels[3];
    QTimer* CloseTimer;

    // The report writer has laid out one more page.
    void PageAvailable(const TQRPageStart& page);
    // Production ended (finished or cancelled).
    void GenerationFinished();
    bool Generating() const;
    void UpdatePageInfo();
    void GotoPage(int page);
    void UpdateZoomCombo();
    // Enter in the zoom box, or a step chosen from its list.
    void ZoomTyped();
    void ZoomStep(int delta);
    void SetFullScreen(bool on);
    void CloseClick();
    void PrintClick();
    // The window was closed for good (the report may be released).
    bool Released() const { return m_released; }

signals:
    void ReleasedSignal();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool HandleKey(QKeyEvent* event);
    void ResetScroll();

    bool m_finished = false;
    bool m_released = false;
    bool m_closing = false;
    QRect m_savedGeometry;
    Qt::WindowStates m_savedState;
};

extern TPreviewForm* PreviewForm;
