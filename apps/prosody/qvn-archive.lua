#!/usr/bin/env lua5.4
-- Prints what prosody archived for one room (mod_muc_mam with the internal storage): one
-- JSON object per message, oldest first, with the archive's key, time and sender, the
-- stanza's attributes and its body.
--
--   lua5.4 apps/prosody/qvn-archive.lua <prosody data_path> <room jid>
--   lua5.4 apps/prosody/qvn-archive.lua /tmp/demo/prosody/data world@muc.zelchat
--
-- Exit 0 with no line when the room has no archive yet; 2 on a bad command line; 1 when the
-- archive cannot be read.

local data_path, room = arg[1], arg[2]
if not data_path or not room or not room:find("@", 1, true) then
	io.stderr:write("usage: qvn-archive.lua <prosody data_path> <room jid>\n");
	os.exit(2);
end

-- prosody's file names: the host and the node with every non-alphanumeric byte as %xx.
local function encode(s)
	return (s:gsub("%W", function(c) return string.format("%%%02x", c:byte()); end));
end

local node, host = room:match("^([^@]+)@(.+)$");
local file = data_path .. "/" .. encode(host) .. "/muc_log/" .. encode(node) .. ".list";

local function json_string(s)
	s = tostring(s):gsub('[%c"\\]', function(c)
		local named = { ['"'] = '\\"', ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r", ["\t"] = "\\t" };
		return named[c] or string.format("\\u%04x", c:byte());
	end);
	return '"' .. s .. '"';
end

local function json_object(t)
	local keys = {};
	for k in pairs(t) do keys[#keys + 1] = k; end
	table.sort(keys);
	local parts = {};
	for _, k in ipairs(keys) do
		local v = t[k];
		local text;
		if type(v) == "table" then
			text = json_object(v);
		elseif type(v) == "number" then
			text = (v == math.floor(v)) and string.format("%d", v) or tostring(v);
		else
			text = json_string(v);
		end
		parts[#parts + 1] = json_string(k) .. ":" .. text;
	end
	return "{" .. table.concat(parts, ",") .. "}";
end

-- The text of a stanza's first child of that name (preserialised: name, attr, children).
local function child_text(stanza, name)
	for _, child in ipairs(stanza) do
		if type(child) == "table" and child.name == name then
			local text = {};
			for _, part in ipairs(child) do
				if type(part) == "string" then text[#text + 1] = part; end
			end
			return table.concat(text);
		end
	end
	return nil;
end

local handle = io.open(file, "r");
if not handle then os.exit(0); end
local source = handle:read("a");
handle:close();

local items = {};
-- The list file is a chunk of item{...} calls; it runs with nothing but that function.
local chunk, err = load(source, "=" .. file, "t", { item = function(t) items[#items + 1] = t; end });
if not chunk then
	io.stderr:write("qvn-archive: " .. tostring(err) .. "\n");
	os.exit(1);
end
local ok, run_err = pcall(chunk);
if not ok then
	io.stderr:write("qvn-archive: " .. tostring(run_err) .. "\n");
	os.exit(1);
end

for _, item in ipairs(items) do
	if item.name == "message" then
		io.write(json_object({
			key = item.key or "",
			when = item.when or 0,
			with = item.with or "",
			attr = item.attr or {},
			body = child_text(item, "body") or "",
		}), "\n");
	end
end
