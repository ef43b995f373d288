/*
 * Shows the operator the line-busy refusal as an information message.
 */
#include "link/LineBusy.h"

#include "core/AppContext.h"

namespace tikora {

void TellLineBusy(AppContext& ctx)
{
    ctx.op.inform(QString::fromLatin1(LineBusyText), Icon::Information);
}

} // namespace tikora
