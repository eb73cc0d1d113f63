// The font dialog starts on the font it is given (a face that is not
// installed shows as the face that stands in for it when text is drawn),
// and of what the user left as it was shown, the font it was given comes
// back unchanged: a size changed alone keeps the face and its style.
#include "platform/gui/WidgetMessages.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct TFontDialogRun {
    bool Confirmed = false;
    QFont Shown; // what the dialog offered as it opened
};

// Runs the real dialog for request; as it shows, the user changes the
// font it offers by change and presses OK.
TFontDialogRun RunFontDialog(TFontDialogRequest& request,
                             const std::function<void(QFont&)>& change) {
    TFontDialogRun run;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFontDialog*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            run.Shown = dialog->currentFont();
            QFont font = run.Shown;
            change(font);
            dialog->setCurrentFont(font);
            dialog->accept();
        }
    });
    TWidgetMessages messages;
    run.Confirmed = messages.ShowFontDialog(request);
    return run;
}

} // namespace

TEST(FontDialog, StartsOnTheGivenFontAndKeepsWhatTheUserLeft) {
    const QString times = QStringLiteral("Times New Roman"); // not installed here
    const QString serif = QStringLiteral("Liberation Serif");
    struct Case {
        const char* what;
        TFontDialogRequest asked;
        bool shownBold; // the dialog's style list has bold for the face drawn
        std::function<void(QFont&)> change;
        TFontDialogRequest chosen;
    } cases[] = {
        {"size alone, a face that is not installed",
         {"Font", times, -37, 1},
         true,
         [](QFont& f) { f.setPointSize(20); },
         {"Font", times, -27, 1}},
        {"size alone, an installed face",
         {"Font", serif, -37, 1 | 2 | 4},
         true,
         [](QFont& f) { f.setPointSize(20); },
         {"Font", serif, -27, 1 | 2 | 4}},
        {"nothing changed", {"Font", times, -37, 1}, true, [](QFont&) {}, {"Font", times, -37, 1}},
        {"another face",
         {"Font", times, -37, 1},
         true,
         [](QFont& f) { f.setFamily(QStringLiteral("DejaVu Sans")); },
         {"Font", "DejaVu Sans", -37, 1}},
        {"bold off: the style Italic picked",
         {"Font", times, -37, 1 | 2},
         true,
         [](QFont& f) { f = QFontDatabase::font(f.family(), "Italic", f.pointSize()); },
         {"Font", times, -37, 2}},
        {"underline on",
         {"Font", serif, -15, 0},
         false,
         [](QFont& f) { f.setUnderline(true); },
         {"Font", serif, -15, 4}},
        // A name that stands for another face (an alias of the font setup),
        // and a face that has no bold: bold is kept though shown plain.
        {"size alone, an alias",
         {"Font", "Sans Serif", -15, 1},
         true,
         [](QFont& f) { f.setPointSize(20); },
         {"Font", "Sans Serif", -27, 1}},
        {"size alone, a face without bold",
         {"Font", "Droid Sans Fallback", -15, 1},
         false,
         [](QFont& f) { f.setPointSize(20); },
         {"Font", "Droid Sans Fallback", -27, 1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFontDialogRequest request = c.asked;
        const TFontDialogRun run = RunFontDialog(request, c.change);
        ASSERT_TRUE(run.Confirmed);

        // The dialog opened on the face drawn for the asked one, at its size,
        // bold where that face has a bold variant (not a drawn-over one).
        QFont asked(c.asked.Name);
        asked.setPixelSize(-c.asked.Height);
        asked.setBold(c.asked.Style & 1);
        asked.setItalic(c.asked.Style & 2);
        const QFontInfo drawn(asked);
        EXPECT_EQ(run.Shown.family(), drawn.family());
        EXPECT_EQ(run.Shown.pointSize(), drawn.pointSize());
        EXPECT_EQ(run.Shown.bold(), c.shownBold);
        EXPECT_EQ(run.Shown.italic(), drawn.italic());
        EXPECT_EQ(run.Shown.underline(), bool(c.asked.Style & 4));

        EXPECT_EQ(request.Name, c.chosen.Name);
        EXPECT_EQ(request.Height, c.chosen.Height);
        EXPECT_EQ(request.Style, c.chosen.Style);
    }
}
