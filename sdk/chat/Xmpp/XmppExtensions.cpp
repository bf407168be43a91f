#include "sdk/chat/Xmpp/XmppElement.hpp"

namespace Zel::Chat::Xmpp::detail {

void RegisterExtensionElements() {}

}  // namespace Zel::Chat::Xmpp::detail
