#pragma once

// A small properties dialog for the tests: an object name field that must not be empty, OK
// and Cancel in a button panel, a check box and a tab page, all named as the language files
// name controls.

#include "querybuilder/ui/ztQBPropertiesForm.h"

#include <QStringList>

class QLineEdit;
class QCheckBox;
class QPushButton;
class QTabWidget;

class TTestPropsDialog : public Qb::TztQBPropertiesForm
{
    Q_OBJECT
public:
    explicit TTestPropsDialog(QWidget *parent = nullptr);
    QLineEdit *Name;
    QCheckBox *AllFromLeft;
    QPushButton *Ok;
    QTabWidget *Tabs;
    QString Loaded;
    QString Saved;
    QStringList Refusals;

    void LoadFromObject() override;
    void SaveToObject() override;
    void ValidateInput() override;

protected:
    void ReportInvalidInput(const QString &message) override { Refusals << message; }
};
