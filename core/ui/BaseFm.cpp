#include "core/ui/BaseFm.h"

#include "core/system/NamedTexts.h"

#include <QLabel>

TBaseFrame::TBaseFrame(QWidget *parent) : QFrame(parent)
{
    resize(320, 240);
    m_alFrame = new QObject(this);
    m_alFrame->setObjectName(QStringLiteral("alFrame"));
}

TBaseFrame::~TBaseFrame() = default;

QLabel *NewBuddyLabel(QWidget *parent, const QString &name, const QString &caption,
                      QWidget *buddy)
{
    auto *label = new QLabel(GetNamedText(name, caption), parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

void SetControlEnabled(QWidget *control, bool enabled)
{
    if (!control)
        return;
    // Children first, each on its own: a child disabled only through its parent would come
    // back enabled with the parent, so the state is set on every one explicitly.
    for (QObject *child : control->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
            SetControlEnabled(widget, enabled);
    }
    control->setEnabled(enabled);
}
