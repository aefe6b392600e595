/*
 * Translates a dialog by walking its widgets, building a key from the object names on the way to
 * each one, and replacing the caption of those whose key is listed in Properties. StoreDefaults
 * has to run while the dialog still shows its original texts, because Localize falls back on what
 * it recorded. The form is held through a QPointer, so the walk does nothing once the dialog is
 * gone.
 */
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include "querybuilder/core/ztQBLanguageSource.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace Qb {

namespace {

/// The "Caption" of a control, and a setter for it; nothing for controls without one.
struct Caption
{
    // Get and Set are either both filled or both empty, so callers test the one they need. They
    // hold plain widget pointers and are meant for immediate use.
    std::function<QString()> Get;
    std::function<void(const QString &)> Set;
};

Caption CaptionOf(QWidget *w, QWidget *form)
{
    if (w == form)
        return {[w] { return w->windowTitle(); }, [w](const QString &t) { w->setWindowTitle(t); }};
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return {[b] { return b->text(); }, [b](const QString &t) { b->setText(t); }};
    if (auto *l = qobject_cast<QLabel *>(w))
        return {[l] { return l->text(); }, [l](const QString &t) { l->setText(t); }};
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return {[g] { return g->title(); }, [g](const QString &t) { g->setTitle(t); }};
    // A tab page: its tab's text in the tab widget that shows it.
    for (QWidget *p = w->parentWidget(); p && p != form; p = p->parentWidget()) {
        // Qt puts a page inside an inner stack, so the tab widget is not its direct parent. The
        // search ends at the nearest tab widget: a control deeper inside a page has index -1 there
        // and gets no caption.
        if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
            if (tabs->indexOf(w) >= 0)
                return {[tabs, w] { return tabs->tabText(tabs->indexOf(w)); },
                        [tabs, w](const QString &t) { tabs->setTabText(tabs->indexOf(w), t); }};
            break;
        }
    }
    return {};
}

/// The path of a control below the form: the object names of the named widgets on the way
/// (unnamed containers, such as a tab widget's inner stack, add nothing).
QString PathOf(QWidget *w, QWidget *form)
{
    QStringList parts;
    // Names starting with "qt_" belong to Qt's internal widgets and would make paths depend on its
    // inner structure. A button bOk in a panel pButtons gives "pButtons.bOk".
    for (QWidget *p = w; p && p != form; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            parts.prepend(p->objectName());
    return parts.join(u'.');
}

} // namespace

TztQBLocalizerForm::TztQBLocalizerForm(QWidget *form) : m_form(form) {}

QString TztQBLocalizerForm::GetSectionName() const
{
    if (!m_form)
        return QString();
    const QString name = QString::fromLatin1(m_form->metaObject()->className());
    // For "Qb::TztSome" the last colon is at 3, so the name starts at 4; without a colon
    // lastIndexOf gives -1 and the whole name is kept.
    return name.mid(name.lastIndexOf(u':') + 1);
}

template <class F> void TztQBLocalizerForm::Walk(F step)
{
    if (!m_form)
        return;
    QList<QWidget *> widgets{m_form.data()};
    widgets += m_form->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QString path = w == m_form ? QString() : PathOf(w, m_form);
        const QString key = path.isEmpty() ? QStringLiteral("Caption")
                                           : path + QStringLiteral(".Caption");
        // An empty path would produce the plain key "Caption", which belongs to the dialog's
        // title, so such widgets are passed over.
        if (w != m_form && path.isEmpty())
            continue;
        step(w, key);
    }
}

void TztQBLocalizerForm::StoreDefaults()
{
    Walk([this](QWidget *w, const QString &key) {
        // Keys are compared without regard to case, here and in Localize, so both pick the same
        // widgets.
        if (!Properties.contains(key, Qt::CaseInsensitive))
            return;
        const Caption c = CaptionOf(w, m_form);
        if (c.Get)
            SetDefaultWideString(key, c.Get());
    });
}

void TztQBLocalizerForm::Localize()
{
    TztQBLanguageSourceBase *source = GetQBLanguageManager()->ActiveSource();
    const Qt::LayoutDirection direction =
        source && source->RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    // Set on the dialog first, so that widgets the walk passes over inherit the direction. Without
    // an active source it is left to right.
    if (m_form)
        m_form->setLayoutDirection(direction);
    Walk([&](QWidget *w, const QString &key) {
        w->setLayoutDirection(direction);
        if (!Properties.contains(key, Qt::CaseInsensitive))
            return;
        const Caption c = CaptionOf(w, m_form);
        if (c.Set)
            c.Set(GetLocalizedWideString(key, GetDefaultWideString(key)));
    });
    TztQBLocalizerBase::Localize();
}

} // namespace Qb
