// The provider behind __init__.py. It answers each line of JSON on standard input with one on
// standard output, and plays the person at the browser by deciding codes in the provider's store.
import { generateKeyPairSync } from "node:crypto";
import { once } from "node:events";
import http from "node:http";
import { createInterface } from "node:readline";

// The library's notices about development settings would get among the answers.
console.info = console.warn = () => {};
const { default: Provider } = await import("oidc-provider");

const settings = JSON.parse(process.argv[2]);
const server = http.createServer().listen(0, "127.0.0.1");
await once(server, "listening");

const url = `http://127.0.0.1:${server.address().port}`;
const realm = `/realms/${settings.realm}`;
const { privateKey } = generateKeyPairSync("ec", { namedCurve: "P-256" });

const provider = new Provider(url + realm, {
  clients: [{
    client_id: settings.client,
    token_endpoint_auth_method: "none",
    grant_types: ["urn:ietf:params:oauth:grant-type:device_code", "refresh_token"],
    response_types: [],
    id_token_signed_response_alg: "ES256",
  }],
  scopes: settings.scopes,
  jwks: { keys: [privateKey.export({ format: "jwk" })] },
  features: { deviceFlow: { enabled: true } },
  findAccount: (_, accountId) => ({ accountId, claims: () => ({ sub: accountId }) }),
  issueRefreshToken: () => true,
  routes: {
    authorization: "/protocol/openid-connect/auth",
    token: "/protocol/openid-connect/token",
    device_authorization: "/protocol/openid-connect/device_authorization",
    code_verification: "/protocol/openid-connect/device",
    userinfo: "/protocol/openid-connect/userinfo",
    jwks: "/jwks",
  },
});

const undecided = [];
provider.use(async (context, next) => {
  await next();
  if (context.body?.user_code) {
    context.body.interval = 1;
    undecided.push(context.body.user_code);
    provider.emit("asked");
  }
});

const answerInRealm = provider.callback();
server.on("request", (request, response) => {
  if (request.url.startsWith(`${realm}/`)) {
    request.originalUrl = request.url;
    request.url = request.url.slice(realm.length);
    return answerInRealm(request, response);
  }

  const { method, headers } = request;
  const onward = http.request(settings.behind + request.url, { method, headers }, (reply) => {
    reply.pipe(response.writeHead(reply.statusCode, reply.headers));
  });
  request.pipe(onward.on("error", () => response.destroy()));
});

async function decide(userCode, changesTo) {
  if (!userCode && undecided.length === 0) await once(provider, "asked");
  const [shown] = undecided.splice(userCode ? undecided.indexOf(userCode) : 0, 1);
  if (userCode && shown !== userCode) throw new Error(`no open user code ${userCode}`);

  const code = await provider.DeviceCode.findByUserCode(shown.replace("-", ""));
  await Object.assign(code, await changesTo(code)).save();
}

const now = () => Math.floor(Date.now() / 1000);

const actions = {
  url: () => url,
  deny: ({ user_code }) => decide(user_code, () => ({ error: "access_denied" })),
  expire: ({ user_code }) => decide(user_code, () => ({ exp: now() - 1 })),
  approve: ({ user_code, account, scope }) => decide(user_code, async (code) => {
    const granted = scope ?? code.params.scope;
    const grant = new provider.Grant({ accountId: account, clientId: code.clientId });
    grant.addOIDCScope(granted);
    return { accountId: account, authTime: now(), grantId: await grant.save(), scope: granted };
  }),
  account_of: async ({ token }) => (await provider.AccessToken.find(token))?.accountId,
};

for await (const line of createInterface({ input: process.stdin })) {
  const request = JSON.parse(line);
  console.log(JSON.stringify((await actions[request.action](request)) ?? null));
}
process.exit();
