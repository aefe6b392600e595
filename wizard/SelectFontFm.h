#pragma once

// A one-line font chooser of the option pages: name, size, bold, italic, strike-out. The name
// list holds the installed fonts after "(Default)", which stands for the writer's own font
// and is stored as an empty name.

#include "core/writers/WriterFont.h"

#include <QFrame>

class QComboBox;
class QLabel;
class QToolButton;

class TSelectFontFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TSelectFontFrame(QWidget *parent = nullptr);

    /// Shows \a name (added to the list when it is not installed), \a size and the style bits.
    void SetValues(const QString &name, int size, TFont::TFontStyles style);
    /// The shown font: an empty name for "(Default)"; size 10 when the size
    /// text is not a number; only bold, italic and strike-out.
    void GetValues(QString &name, int &size, TFont::TFontStyles &style) const;

    void SetFont(const TFont &font) { SetValues(font.Name, font.Size, font.Style); }
    void GetFont(TFont &font) const { GetValues(font.Name, font.Size, font.Style); }

    /// The frame and each of its controls.
    void SetEnabled(bool enabled);

    QLabel *laFontName = nullptr;
    QComboBox *cbFontName = nullptr;
    QComboBox *cbFontSize = nullptr;
    QToolButton *tbFontBold = nullptr;
    QToolButton *tbFontItalic = nullptr;
    QToolButton *tbFontStrike = nullptr;
};
