// Small controls several windows use: a page control with a picture per
// tab, the size limits of a window, and the sliders of the options dialog.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSlider>
#include <QTabWidget>

#include <functional>

// Tab styles of TExPageControl.
enum TTabStyle : unsigned {
    tabButton = 1,
    tabMultiline = 2,
    tabRightJustify = 4,
    tabIconLeft = 8,
    tabLabelLeft = 16,
    tabOwnerDraw = 32,
};

// A page control whose tabs show pictures: page i shows Glyphs[i] unless
// OnGlyphMap picks another index (-1: no picture).
class TExPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TExPageControl(QWidget* parent = nullptr);

    const QList<QIcon>& Glyphs() const { return m_glyphs; }
    void SetGlyphs(const QList<QIcon>& glyphs);
    std::function<void(QWidget* control, int pageIndex, int& glyphIndex)> OnGlyphMap;
    // Sets every tab's picture again (after pages or the map changed).
    void UpdateGlyphs();

    // Right-justified tabs are multi-line ones; a label drawn left of the
    // middle needs the icon left too, and such tabs get a width of 100 when
    // none was set. The toolkit draws tabs in one row: MultiLine is kept
    // for the windows that ask, buttons become the document look.
    unsigned Styles() const { return m_styles; }
    void SetStyles(unsigned styles);
    bool MultiLine() const { return m_styles & tabMultiline; }
    int TabWidth() const { return m_tabWidth; }
    void SetTabWidth(int width);

protected:
    void tabInserted(int index) override;

private:
    void ApplyTabWidth();
    QList<QIcon> m_glyphs;
    unsigned m_styles = 0;
    int m_tabWidth = 0;
};

// Options of TMinMax.
enum TMinMaxOption : unsigned {
    opAllowResize = 1,
    opMaxPosition = 2,
    opMaxSize = 4,
    opMaxTrackSize = 8,
    opMinTrackSize = 16,
    opAllOptions = 31,
};

// The size limits of the window it is made for: with opAllowResize the
// window can be resized within MinTrackSize (opMinTrackSize) and
// MaxTrackSize (opMaxTrackSize); without it the window keeps its present
// size. The maximised size and place (opMaxSize, opMaxPosition) are the
// window manager's on this platform.
class TMinMax : public QObject {
    Q_OBJECT
public:
    explicit TMinMax(QWidget* form, unsigned options = opAllOptions);
    ~TMinMax() override;

    QWidget* Form() const { return m_form; }
    unsigned Options() const { return m_options; }
    void SetOptions(unsigned options);
    QSize MinTrackSize() const { return m_minTrack; }
    void SetMinTrackSize(const QSize& size);
    QSize MaxTrackSize() const { return m_maxTrack; }
    void SetMaxTrackSize(const QSize& size);
    QSize MaxSize;
    QPoint MaxPosition;

    // Puts the limits on the window again (also when it was resized by the
    // program while it could not be resized by the user).
    void Apply();

private:
    QWidget* m_form;
    unsigned m_options;
    QSize m_minTrack{0, 0};
    QSize m_maxTrack{0, 0};
};

// The limits of the program's windows: the search window (its layout sets
// the real ones at run time), the comparison window, the user list, the
// description assistant and the report preview.
enum class TLimitedWindow { Search, Compare, UserList, DescAssistant, Preview };
TMinMax* MakeFormLimits(QWidget* form, TLimitedWindow window);

// A slider of the options dialog. EnableRange tells whether a selected range
// is shown; the toolkit's sliders never show one, so false is how it looks.
class TrhTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TrhTrackBar(QWidget* parent = nullptr);
    bool EnableRange = false;
};
