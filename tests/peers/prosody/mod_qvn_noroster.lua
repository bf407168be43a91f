-- For tests: a server that never answers roster queries (neither get nor set).
-- Load on the VirtualHost beside mod_roster; the hooks run first and swallow the iq.

local function swallow(event)
	module:log("debug", "roster query from %s left unanswered", event.origin.full_jid or "?");
	return true;
end

module:hook("iq/self/jabber:iq:roster:query", swallow, 1000);
module:hook("iq-get/self/jabber:iq:roster:query", swallow, 1000);
module:hook("iq-set/self/jabber:iq:roster:query", swallow, 1000);
