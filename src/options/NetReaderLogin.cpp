/*
 * Compares a password with the one stored for the connected network reader, and offers to store a
 * changed user name or password in the settings database. The row to update is found by the
 * reader's IP address. The in-memory copy in CurrentNetReader is updated whenever the UPDATE runs
 * without error, and only after the operator answers Yes.
 */
#include "options/NetReaderLogin.h"

#include "core/AppContext.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tikora {

bool IsStoredNetPassword(const AppContext& ctx, const QString& password)
{
    return password == ctx.CurrentNetReader.Password;
}

bool OfferNewLogin(AppContext& ctx, LoginField field, const QString& value)
{
    const bool user = field == LoginField::User;
    const QString what = user ? QStringLiteral("user name") : QStringLiteral("password");
    // The question names the reader by its list name, or by its IP address when the name is empty.
    const QString reader =
        ctx.CurrentNetReader.Name.isEmpty() ? ctx.CurrentNetReader.IPAddress : ctx.CurrentNetReader.Name;
    const QString question =
        QStringLiteral("The reader %1 now asks for the new %2.  Store the new %2 in its row "
                       "of the network reader list, so that the next connection logs in "
                       "with it?")
            .arg(reader, what);
    if (ctx.op.ask(question, Button::Yes | Button::No, Icon::Question) != Button::Yes)
        return false;
    QSqlQuery query(ctx.SettingsDb.db());
    query.prepare(
        user ? QStringLiteral("UPDATE \"Internet Reader\" SET \"User\" = ? WHERE \"IP Address\" = ?")
             : QStringLiteral("UPDATE \"Internet Reader\" SET \"password\" = ? WHERE \"IP Address\" = ?"));
    query.addBindValue(value);
    query.addBindValue(ctx.CurrentNetReader.IPAddress);
    // A failed update shows the database error and leaves CurrentNetReader unchanged.
    if (!query.exec()) {
        ctx.op.showError(QString(), query.lastError().text());
        return false;
    }
    if (user)
        ctx.CurrentNetReader.User = value;
    else
        ctx.CurrentNetReader.Password = value;
    // Returns false when no row has that IP address, even though the in-memory value has already
    // been changed.
    return query.numRowsAffected() > 0;
}

} // namespace tikora
