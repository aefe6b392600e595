#pragma once

// A colour picker of the option pages: a list of the X11 colour names, each with a swatch.
// Values are the writers' colour integers (red in the lowest byte); a value that has no name
// is listed as "#RRGGBB" and kept as it is.

#include <QComboBox>

class TcxColorComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TcxColorComboBox(QWidget *parent = nullptr);

    /// The selected colour as red | green << 8 | blue << 16.
    int ColorValue() const;
    /// Selects \a value, adding an unnamed entry for a colour without a name.
    void SetColorValue(int value);

    /// Conversions between a QColor and the colour integer of the writers.
    static int ToColorValue(const QColor &color);
    static QColor FromColorValue(int value);
};
