#pragma once

#include "CompareFixture.h"
#include "FocusKeys.h"
#include "IDCardCheck.h"
#include "Manual.h"
#include "ManualDataModule.h"
#include "MessageChannel.h"
#include "ScriptedPrompt.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

// ManualDesk's data module and window on a test home (CompareFixture: database, GateStation's
// modules, a fixed "now" of 2024-05-20), started with the command line GateStation writes.
class ManualFixture
{
public:
    explicit ManualFixture(CompareFixture& compare) : m_compare(compare) {}

    static QString number(const QString& first17) { return first17 + TIDCardCheck::CheckCharOf(first17); }

    QStringList arguments(const QString& gateServer = QString()) const
    {
        const TInstallInfo& install = DM_Main->InstallInfo;
        return {gateServer.isEmpty() ? TMessageChannel::ServerName(QStringLiteral("GateStation")) : gateServer,
                install.CompanyType,
                install.CompanyNum,
                install.CompanyId,
                install.InstallId,
                QStringLiteral("U1"),
                QStringLiteral("1001"),
                QStringLiteral("演示操作员"),
                QStringLiteral("13800000000"),
                QString()};
    }

    // A new module and window, shown and active, by default with its code lists read (the
    // save button waits for them); false when the start-up failed.
    bool start(const QStringList& args, bool waitForCodes = true)
    {
        stop();
        m_manual = std::make_unique<TDM_Manual>();
        m_form = std::make_unique<TFrm_Manual>();
        if (!m_form->FormCreate(args))
            return false;
        m_form->show();
        if (!FocusKeys::activate(m_form.get()))
            return false;
        auto* save = m_form->findChild<QPushButton*>(QStringLiteral("Btn_LSave"));
        return !waitForCodes || QTest::qWaitFor([save] { return save->isEnabled(); }, 10000);
    }

    void stop()
    {
        m_form.reset();
        m_manual.reset();
    }

    TFrm_Manual* form() const { return m_form.get(); }
    template <typename T> T* find(const char* name) const { return m_form->findChild<T*>(QLatin1String(name)); }
    QLineEdit* edit(const char* name) const { return find<QLineEdit>(name); }
    QString text(const char* name) const
    {
        if (auto* field = find<QLineEdit>(name))
            return field->text();
        if (auto* label = find<QLabel>(name))
            return label->text();
        return QStringLiteral("(no %1)").arg(QLatin1String(name));
    }

    // Types into the document number as the operator does: focus, then keys.
    void typeNumber(const QString& text) const
    {
        QLineEdit* field = edit("Ed_LIDCard");
        field->setFocus();
        field->clear();
        FocusKeys::type(text);
    }

    // Ctrl+S, then waits for the save on its worker.
    bool save() const
    {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : m_form.get(), Qt::Key_S, Qt::ControlModifier);
        return QTest::qWaitFor([this] { return !m_form->Saving(); }, 20000);
    }

private:
    CompareFixture& m_compare;
    std::unique_ptr<TDM_Manual> m_manual;
    std::unique_ptr<TFrm_Manual> m_form;
};
