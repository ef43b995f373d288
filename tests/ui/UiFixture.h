/*
 * Seeds a test home with settings, starts it, opens a main window on its context, and lists the
 * settings table as text.
 */
#pragma once

// A started test home and a main window on it.
#include "TestHome.h"
#include "ui/main/frmMDI.h"

#include <QSqlQuery>
#include <QStringList>
#include <memory>

namespace tikora::test {

struct Setting
{
    QString key;
    QString field;
    QString value;
};

struct MainFixture
{
    // Settings go in before start, so the home starts with them; a failed start aborts the run,
    // and the window is made only on a started context.
    explicit MainFixture(const QList<Setting>& settings = {})
    {
        for (const Setting& s : settings)
            home.put(s.key, s.field, s.value);
        if (!home.start())
            qFatal("test home did not start");
        window = std::make_unique<frmMDI>(*home.ctx);
    }

    AppContext& ctx() { return *home.ctx; }

    TestHome home;
    std::unique_ptr<frmMDI> window;
};

// Every Registry row as "key/field=value", in order.
inline QStringList registryRows(const AppContext& ctx)
{
    QStringList rows;
    QSqlQuery query(ctx.SettingsDb.db());
    // Sorted by key then field, so two lists compare equal whatever order the rows were written
    // in.
    query.exec(QStringLiteral("SELECT \"RegKey\", \"RegField\", \"RegValue\" FROM \"Registry\" "
                              "ORDER BY \"RegKey\", \"RegField\""));
    while (query.next())
        rows << QStringLiteral("%1/%2=%3")
                    .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
    return rows;
}

} // namespace tikora::test
