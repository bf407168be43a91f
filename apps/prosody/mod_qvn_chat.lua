-- The chat back end's own XMPP extensions, for tests: prosody has none of them.
--
-- Load on the VirtualHost (modules_enabled = { "qvn_chat" }); do not load mod_mam beside
-- it: this module keeps its own archive so that room messages, reply chains and private
-- history can be asked from the user's side. Everything lives in memory for one run.
--
-- What it does:
--  * stamps every chat and groupchat message with a body sent by a local user with
--    `dbid` (a counter), keeps the sender's `tid`, adds `message_publish_time`
--    (milliseconds since 1970) and archives it;
--  * answers the custom iqs (archive, reply chain, sticky notice, stranger switch, session
--    list, private history, blacklist and contacts, privacy lists) in a stanzas/in filter,
--    so that the iq types "delete" and "clear" and child-less iqs reach it (prosody's
--    router refuses them);
--  * takes test orders in "urn:qvn:test" iqs (type "set"):
--      <sticky room='R' exist='true|false' notify='JID'>BODY</sticky>  sets a notice;
--          with `notify` it also pushes the change ("topping_notice_changed") to JID
--      <fail ns='NS' text='T' users='a,b'/>  the next query in NS answers with its error
--      <silence ns='NS'/>                    the next query in NS gets no answer
--      <late ns='NS'/>                       the next archive or reply query sends its
--                                            items after the iq result
--      <clearnotify user='JID'/>             sends "clear_private_chat_notify" to each
--                                            resource of the bare JID
--      <acks/>                               answers <acks count='N' empty='E'/> (clear acks
--                                            seen; E of them with empty to and from)
--      <reset/>                              forgets everything

local st = require "util.stanza";
local jid = require "util.jid";
local dt = require "util.datetime";
local filters = require "util.filters";
local gettime = require "util.time".now;

local host = module.host;
local TEST_NS = "urn:qvn:test";

local state;
local function reset()
	state = {
		next_dbid = 100,
		archive = {},        -- in order: { dbid, tid, from, to, type, time, stanza }
		switches = {},       -- bare -> boolean
		sessions = {},       -- bare -> { partner -> true } (synced), deleted -> { partner -> true }
		deleted = {},
		lists = { blacklist = {}, contact = {} }, -- kind -> bare -> ordered array
		privacy = {},        -- bare -> { lists = { name -> items }, active = name }
		sticky = {},         -- room -> { exist, body }
		fail = {},           -- ns -> { text, users }
		silence = {},        -- ns -> true
		late = {},           -- ns -> true
		acks = 0,
		empty_acks = 0,      -- acks whose to and from are both present and empty
	};
end
reset();

local function now_ms() return math.floor(gettime() * 1000); end

local function stamp_ms(ms)
	return (dt.datetime(math.floor(ms / 1000)):gsub("Z$", string.format(".%03dZ", ms % 1000)));
end

-- An XMPP date-time in milliseconds (the fraction kept, unlike util.datetime's parse).
local function parse_ms(text)
	local secs = text and dt.parse(text);
	if not secs then return nil; end
	local frac = text:match("%.(%d+)");
	return secs * 1000 + (frac and tonumber((frac .. "00"):sub(1, 3)) or 0);
end

-- ---- stamping and archiving ----

local function on_outgoing_message(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" or not origin.username then return; end
	local mtype = stanza.attr.type;
	if (mtype ~= "chat" and mtype ~= "groupchat") or not stanza:get_child("body") then return; end
	local dbid = tostring(state.next_dbid);
	state.next_dbid = state.next_dbid + 1;
	local ms = now_ms();
	stanza.attr.dbid = dbid;
	stanza.attr.message_publish_time = tostring(ms);
	local from = jid.bare(origin.full_jid);
	if mtype == "groupchat" then
		from = jid.bare(stanza.attr.to) .. "/" .. origin.username;
	end
	table.insert(state.archive, {
		dbid = dbid,
		tid = stanza.attr.tid,
		from = from,
		sender = jid.bare(origin.full_jid),
		to = jid.bare(stanza.attr.to),
		type = mtype,
		time = ms,
		stanza = st.clone(stanza),
	});
end
module:hook("pre-message/bare", on_outgoing_message, 10);
module:hook("pre-message/full", on_outgoing_message, 10);

-- ---- helpers ----

local function send_to(session, stanza)
	stanza.attr.to = session.full_jid;
	session.send(stanza);
end

local function result_of(request)
	return st.iq({ type = "result", id = request.attr.id or "" });
end

local function form_value(form, var)
	if not form then return nil; end
	for field in form:childtags("field", "jabber:x:data") do
		if field.attr.var == var then
			return field:get_child_text("value", "jabber:x:data") or "";
		end
	end
	return nil;
end

local function involves(item, user, with)
	if item.type == "groupchat" then
		return item.to == with;
	end
	return (item.sender == user and item.to == with) or (item.sender == with and item.to == user);
end

-- The stored message as an archived copy (client namespace).
local function archived_copy(item)
	local copy = st.clone(item.stanza);
	copy.attr.xmlns = "jabber:client";
	copy.attr.from = item.from;
	copy.attr.to = item.to;
	copy.attr.id = nil;
	return copy;
end

local function wrapper(session, item, result_ns, queryid)
	local wrap = st.message({ id = item.stanza.attr.id, message_sub_type = item.stanza.attr.message_sub_type });
	wrap:tag("result", { xmlns = result_ns, queryid = queryid, id = "h" .. item.dbid })
		:tag("forwarded", { xmlns = "urn:xmpp:forward:0" })
		:tag("delay", { xmlns = "urn:xmpp:delay", stamp = stamp_ms(item.time) }):up()
		:add_child(archived_copy(item));
	send_to(session, wrap);
end

-- Sends the items and the closing iq, in the order a test asked for.
local function answer_items(session, request, items, result_ns, queryid, ns)
	local function send_items()
		for _, item in ipairs(items) do wrapper(session, item, result_ns, queryid); end
	end
	local late = state.late[ns];
	state.late[ns] = nil;
	if not late then send_items(); end
	send_to(session, result_of(request):tag("fin", { xmlns = ns, complete = "true" }));
	if late then send_items(); end
end

local function take_fail(ns)
	local fail = state.fail[ns];
	state.fail[ns] = nil;
	return fail;
end

-- ---- the queries ----

local handlers = {};

handlers["urn:xmpp:mam:2"] = function(session, request, query, user)
	local ns = "urn:xmpp:mam:2";
	local form = query:get_child("x", "jabber:x:data");
	local with = form_value(form, "with") or request.attr.to;
	local start, finish = form_value(form, "start"), form_value(form, "end");
	local set = query:get_child("set", "http://jabber.org/protocol/rsm");
	local max = set and tonumber(set:get_child_text("max")) or 50;
	local after_id = set and set:get_child_text("after");
	local before = set and set:get_child("before");
	local before_id = before and before:get_text();
	local start_ms, end_ms = parse_ms(start), parse_ms(finish);
	local picked = {};
	local seen_after = after_id == nil;
	for _, item in ipairs(state.archive) do
		if with and involves(item, user, jid.bare(with)) then
			local ok = true;
			if start_ms and item.time <= start_ms then ok = false; end
			if end_ms and item.time >= end_ms then ok = false; end
			if before_id and before_id ~= "" and tonumber(item.dbid) >= tonumber((before_id:gsub("^h", ""))) then ok = false; end
			if not seen_after then ok = false; end
			if after_id and item.dbid == (after_id:gsub("^h", "")) then seen_after = true; end
			if ok then table.insert(picked, item); end
		end
	end
	local items = {};
	if before then
		for i = math.max(1, #picked - max + 1), #picked do table.insert(items, picked[i]); end
	else
		for i = 1, math.min(max, #picked) do table.insert(items, picked[i]); end
	end
	answer_items(session, request, items, ns, query.attr.queryid, ns);
end

handlers["urn:xmpp:mam:2:reply"] = function(session, request, query, user)
	local ns = "urn:xmpp:mam:2:reply";
	local root = form_value(query:get_child("x", "jabber:x:data"), "with");
	local set = query:get_child("set", "http://jabber.org/protocol/rsm");
	local max = set and tonumber(set:get_child_text("max")) or 50;
	local offset = set and tonumber(set:get_child_text("offset")) or 0;
	local items, skipped = {}, 0;
	for _, item in ipairs(state.archive) do
		if root and item.tid == root then
			if skipped < offset then
				skipped = skipped + 1;
			elseif #items < max then
				table.insert(items, item);
			end
		end
	end
	answer_items(session, request, items, ns, query.attr.queryid, ns);
end

local function sticky_message(room, to, id)
	local notice = state.sticky[room] or { exist = "false", body = "" };
	return st.message({ from = room, to = to, id = id })
		:tag("result", { xmlns = "urn:xmpp:toping_notice" })
		:text_tag("exist", notice.exist):text_tag("body", notice.body);
end

handlers["urn:xmpp:toping_notice"] = function(session, request, query, user)
	local room = jid.bare(request.attr.to or "");
	session.send(sticky_message(room, session.full_jid, request.attr.id));
end

handlers["urn:xmpp:get:user:switch"] = function(session, request, query, user)
	local ns = "urn:xmpp:get:user:switch";
	local reply = result_of(request);
	local fail = take_fail(ns);
	if fail then
		reply:tag("error", { xmlns = ns }):text_tag("error_info", fail.text);
	else
		local on = state.switches[user];
		if on == nil then on = true; end
		reply:tag("result", { xmlns = ns }):tag("switch")
			:text_tag("name", "receive_stranger_chat_message"):text_tag("value", on and "true" or "false");
	end
	send_to(session, reply);
end

handlers["urn:xmpp:set:user:switch"] = function(session, request, set, user)
	local ns = "urn:xmpp:set:user:switch";
	local reply = result_of(request);
	local fail = take_fail(ns);
	if fail then
		reply:tag("error", { xmlns = ns }):text_tag("error_info", "set failed"):text_tag("info", fail.text);
	else
		local switch = set:get_child("switch");
		state.switches[user] = switch and switch:get_child_text("value") == "true";
		reply:tag("set", { xmlns = ns }):text_tag("info", "switch saved");
	end
	send_to(session, reply);
end

local function partners(user)
	local found, order = {}, {};
	local function add(p)
		if p and not found[p] and not (state.deleted[user] or {})[p] then
			found[p] = true;
			table.insert(order, p);
		end
	end
	for _, item in ipairs(state.archive) do
		if item.type == "chat" then
			if item.sender == user then add(item.to); elseif item.to == user then add(item.sender); end
		end
	end
	for p in pairs(state.sessions[user] or {}) do add(p); end
	return order;
end

handlers["urn:xmpp:get:session:list"] = function(session, request, query, user)
	local ns = "urn:xmpp:get:session:list";
	local reply = result_of(request);
	local fail = take_fail(ns);
	if fail then
		reply:text_tag("error", fail.text, { xmlns = ns });
	else
		reply:tag("sessionlist", { xmlns = ns }):tag("private_chat");
		for _, p in ipairs(partners(user)) do reply:text_tag("user", p); end
	end
	send_to(session, reply);
end

local function users_of(element)
	local users = {};
	for u in element:childtags("user") do table.insert(users, u:get_text()); end
	return users;
end

-- Marks the request's partners in `into` and takes them out of `out_of`: a delete hides them
-- from the session list, a sync shows them again.
local function move_partners(user, element, into, out_of)
	into[user] = into[user] or {};
	for _, p in ipairs(users_of(element)) do
		into[user][p] = true;
		if out_of[user] then out_of[user][p] = nil; end
	end
end

handlers["urn:xmpp:delete:private:chat:session"] = function(session, request, element, user)
	local ns = "urn:xmpp:delete:private:chat:session";
	local reply = result_of(request);
	local fail = take_fail(ns);
	if fail then
		reply:tag("error", { xmlns = ns }):text_tag("info", fail.text);
	else
		move_partners(user, element, state.deleted, state.sessions);
		reply:text_tag("delete", "deleted", { xmlns = ns });
	end
	send_to(session, reply);
end

handlers["urn:xmpp:sync:private:chat:session"] = function(session, request, element, user)
	local ns = "urn:xmpp:sync:private:chat:session";
	local reply = result_of(request);
	local fail = take_fail(ns);
	if fail then
		reply:tag("error", { xmlns = ns }):text_tag("info", fail.text);
	else
		move_partners(user, element, state.sessions, state.deleted);
	end
	send_to(session, reply);
end

handlers["urn:xmpp:private:chat"] = function(session, request, query, user)
	local start = tonumber(query.attr.start) or 0;
	local count = tonumber(query.attr.count) or 20;
	local page, more = {}, false;
	for _, item in ipairs(state.archive) do
		if item.type == "chat" and (item.sender == user or item.to == user) and tonumber(item.dbid) > start then
			if #page < count then table.insert(page, item); else more = true; end
		end
	end
	local wrap = st.message({ id = request.attr.id, finished = more and "false" or "true" })
		:tag("result", { xmlns = "urn:xmpp:private:chat" });
	for _, item in ipairs(page) do
		local s = item.stanza;
		local m = st.message({ from = item.sender, to = item.to, dbid = item.dbid, tid = s.attr.tid,
			message_sub_type = s.attr.message_sub_type });
		m.attr.xmlns = "jabber:client";
		m:text_tag("body", s:get_child_text("body") or "");
		m:text_tag("timestamp", stamp_ms(item.time));
		local refer = s:get_child_text("refer_message");
		if refer then m:text_tag("refer_message", refer); end
		wrap:add_child(m);
	end
	send_to(session, wrap);
end

-- The server-side blacklist and contacts: kind, operation.
local list_ops = {
	["urn:xmpp:get:private:chat:blacklist"] = { "blacklist", "get" },
	["urn:xmpp:add:private:chat:blacklist"] = { "blacklist", "add" },
	["urn:xmpp:delete:private:chat:blacklist"] = { "blacklist", "delete" },
	["urn:xmpp:clear:private:chat:blacklist"] = { "blacklist", "clear" },
	["urn:xmpp:get:private:chat:contact"] = { "contact", "get" },
	["urn:xmpp:add:private:chat:contact"] = { "contact", "add" },
	["urn:xmpp:delete:private:chat:contact"] = { "contact", "delete" },
	["urn:xmpp:clear:private:chat:contact"] = { "contact", "clear" },
};
for ns, op in pairs(list_ops) do
	local kind, verb = op[1], op[2];
	handlers[ns] = function(session, request, element, user)
		local reply = result_of(request);
		local lists = state.lists[kind];
		lists[user] = lists[user] or {};
		local list = lists[user];
		local fail = take_fail(ns);
		if fail and (verb == "add" or verb == "delete") then
			local e = reply:tag("error", { xmlns = ns }):text_tag("info", fail.text);
			if fail.users then e:text_tag("error_users", fail.users); end
		elseif fail then
			reply:text_tag("error", fail.text, { xmlns = ns });
		elseif verb == "get" then
			reply:tag("result", { xmlns = ns });
			for _, u in ipairs(list) do reply:text_tag("user", u); end
		elseif verb == "add" then
			for _, u in ipairs(users_of(element)) do
				local present = false;
				for _, v in ipairs(list) do if v == u then present = true; end end
				if not present then table.insert(list, u); end
			end
			reply:text_tag("add", "added", { xmlns = ns });
		elseif verb == "delete" then
			local remove = {};
			for _, u in ipairs(users_of(element)) do remove[u] = true; end
			local kept = {};
			for _, v in ipairs(list) do if not remove[v] then table.insert(kept, v); end end
			lists[user] = kept;
			-- The client reads a remove's success text from an `add` child.
			reply:text_tag("add", "removed", { xmlns = ns });
		else
			lists[user] = {};
			reply:text_tag("clear", "cleared", { xmlns = ns });
		end
		send_to(session, reply);
	end
end

-- XEP-0016 privacy lists (prosody 0.12 has no module for them): storage and answers only.
handlers["jabber:iq:privacy"] = function(session, request, query, user)
	local ns = "jabber:iq:privacy";
	local p = state.privacy[user] or { lists = {} };
	state.privacy[user] = p;
	local reply = result_of(request);
	local function fail_with(condition)
		reply = st.iq({ type = "error", id = request.attr.id or "" })
			:tag("error", { type = "cancel" }):tag(condition, { xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas" });
	end
	local list = query:get_child("list", ns);
	local active = query:get_child("active", ns);
	if take_fail(ns) then
		fail_with("internal-server-error");
	elseif request.attr.type == "get" and not list then
		reply:tag("query", { xmlns = ns });
		if p.active then reply:tag("active", { name = p.active }):up(); else reply:tag("active"):up(); end
		for name in pairs(p.lists) do reply:tag("list", { name = name }):up(); end
	elseif request.attr.type == "get" then
		local items = p.lists[list.attr.name];
		if not items then
			fail_with("item-not-found");
		else
			reply:tag("query", { xmlns = ns }):tag("list", { name = list.attr.name });
			for _, item in ipairs(items) do reply:add_child(st.clone(item)); end
		end
	elseif list then
		local items = {};
		for item in list:childtags("item", ns) do table.insert(items, st.clone(item)); end
		p.lists[list.attr.name] = items;
	elseif active then
		if active.attr.name and not p.lists[active.attr.name] then
			fail_with("item-not-found");
		else
			p.active = active.attr.name;
		end
	end
	send_to(session, reply);
end

-- Test orders.
local function on_test_order(session, request, order)
	local reply = result_of(request);
	local name = order.name;
	if name == "sticky" then
		local room = order.attr.room;
		state.sticky[room] = { exist = order.attr.exist or "true", body = order:get_text() };
		if order.attr.notify then
			local push = sticky_message(room, order.attr.notify, "topping_notice_changed");
			push.attr.from = room .. "/admin";
			module:send(push);
		end
	elseif name == "fail" then
		state.fail[order.attr.ns] = { text = order.attr.text or "failed", users = order.attr.users };
	elseif name == "silence" then
		state.silence[order.attr.ns] = true;
	elseif name == "late" then
		state.late[order.attr.ns] = true;
	elseif name == "clearnotify" then
		-- An iq to a bare address is the server's to answer: send to every bound resource.
		local node, user_host = jid.split(order.attr.user);
		local user = prosody.hosts[user_host] and prosody.hosts[user_host].sessions[node];
		for _, s in pairs(user and user.sessions or {}) do
			s.send(st.iq({ type = "set", id = "clear_private_chat_notify", to = s.full_jid, from = host })
				:tag("clear", { xmlns = "urn:xmpp:private:chat" }));
		end
	elseif name == "acks" then
		reply:tag("acks", { xmlns = TEST_NS, count = tostring(state.acks), empty = tostring(state.empty_acks) });
	elseif name == "reset" then
		reset();
	end
	send_to(session, reply);
end

-- ---- the filter in front of the router ----

local function on_stanza_in(stanza, session)
	if session.type ~= "c2s" or session.host ~= host or not session.full_jid then return stanza; end
	if stanza.name ~= "iq" or (stanza.attr.xmlns and stanza.attr.xmlns ~= "jabber:client") then return stanza; end
	if stanza.attr.id == "clear_private_chat_ack" then
		state.acks = state.acks + 1;
		if stanza.attr.to == "" and stanza.attr.from == "" then state.empty_acks = state.empty_acks + 1; end
		return nil;
	end
	local payload = stanza.tags[1];
	if not payload then return stanza; end
	local ns = payload.attr.xmlns;
	local user = jid.bare(session.full_jid);
	if ns == TEST_NS then
		on_test_order(session, stanza, payload);
		return nil;
	end
	local handler = handlers[ns];
	if not handler then return stanza; end
	if state.silence[ns] then
		state.silence[ns] = nil;
		return nil;
	end
	local ok, err = pcall(handler, session, stanza, payload, user);
	if not ok then
		module:log("error", "qvn_chat: %s failed: %s", ns, tostring(err));
		send_to(session, st.iq({ type = "error", id = stanza.attr.id or "" })
			:tag("error", { type = "wait" }):tag("internal-server-error", { xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas" }));
	end
	return nil;
end

local function init_session(session)
	filters.add_filter(session, "stanzas/in", on_stanza_in, 100);
end

function module.load()
	filters.add_filter_hook(init_session);
end

function module.unload()
	filters.remove_filter_hook(init_session);
end
