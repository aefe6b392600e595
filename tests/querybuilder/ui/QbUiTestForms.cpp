#include "QbUiTestForms.h"

#include "core/system/CoreExceptions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TTestPropsDialog::TTestPropsDialog(QWidget *parent) : Qb::TztQBPropertiesForm(parent)
{
    setWindowTitle(QStringLiteral("Datasource Properties"));
    auto *layout = new QVBoxLayout(this);
    auto *object = new QWidget(this);
    object->setObjectName(QStringLiteral("pDatasource"));
    auto *objectLayout = new QHBoxLayout(object);
    auto *label = new QLabel(QStringLiteral("Object"), object);
    label->setObjectName(QStringLiteral("lObject"));
    Name = new QLineEdit(object);
    Name->setObjectName(QStringLiteral("eObject"));
    AllFromLeft = new QCheckBox(QStringLiteral("Select All From Left"), object);
    AllFromLeft->setObjectName(QStringLiteral("cbAllFromLeft"));
    objectLayout->addWidget(label);
    objectLayout->addWidget(Name);
    objectLayout->addWidget(AllFromLeft);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("pcObjects"));
    auto *tables = new QWidget();
    tables->setObjectName(QStringLiteral("tsTables"));
    Tabs->addTab(tables, QStringLiteral("Tables"));
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("pButtons"));
    auto *buttonsLayout = new QHBoxLayout(buttons);
    Ok = new QPushButton(QStringLiteral("OK"), buttons);
    Ok->setObjectName(QStringLiteral("bOk"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), buttons);
    cancel->setObjectName(QStringLiteral("bCancel"));
    buttonsLayout->addWidget(Ok);
    buttonsLayout->addWidget(cancel);
    layout->addWidget(object);
    layout->addWidget(Tabs);
    layout->addWidget(buttons);
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TTestPropsDialog::LoadFromObject()
{
    Name->setText(Loaded);
}

void TTestPropsDialog::SaveToObject()
{
    Saved = Name->text();
}

void TTestPropsDialog::ValidateInput()
{
    if (Name->text().trimmed().isEmpty())
        throw Exception(QStringLiteral("The object name is empty"));
}
