-- Chat sign-in against the game service, for a prosody beside the local back end: a player
-- signs in as "gateway2|<game>|<character id>" with the character token as the password
-- (SASL PLAIN over the mandatory TLS); the back end says whether the token is a live
-- character token of that user (GET <qvn_gateway_url>/zel/gateway2/chat/verify).
-- Nothing is stored: no account exists apart from the back end's characters.
--
--   authentication = "qvn_gateway"
--   qvn_gateway_url = "http://127.0.0.1:<the back end's port>"

local new_sasl = require "util.sasl".new;
local async = require "util.async";
local http = require "net.http";
local urlencode = require "util.http".urlencode;

local base = module:get_option_string("qvn_gateway_url");
assert(base, "qvn_gateway_url is not set");

local provider = {};

function provider.test_password(username, password)
	if not password or password == "" or password:find("[\r\n]") then return nil, "bad password"; end
	local url = base .. "/zel/gateway2/chat/verify?user=" .. urlencode(username);
	local response, err = async.wait_for(http.request(url, { headers = { Authorization = "Bearer " .. password } }));
	if not response then
		module:log("warn", "the back end did not answer: %s", tostring(err));
		return nil, "the game service did not answer";
	end
	if response.code ~= 200 then return nil, "not this user's token"; end
	return true;
end

function provider.user_exists(username)
	return username:match("^gateway2|[^|]+|[^|]+$") ~= nil;
end

function provider.get_password() return nil, "passwords are the game service's"; end
function provider.set_password() return nil, "passwords are the game service's"; end
function provider.create_user() return nil, "accounts are the game service's"; end
function provider.delete_user() return nil, "accounts are the game service's"; end
function provider.users() return function() return nil; end; end

function provider.get_sasl_handler()
	return new_sasl(module.host, {
		plain_test = function(_, username, password)
			return provider.test_password(username, password), true;
		end;
	});
end

module:provides("auth", provider);
