#include "core/ui/BaseFm.h"

TBaseFrame::TBaseFrame(QWidget *parent) : QFrame(parent)
{
    resize(320, 240);
    m_alFrame = new QObject(this);
    m_alFrame->setObjectName(QStringLiteral("alFrame"));
}

TBaseFrame::~TBaseFrame() = default;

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
