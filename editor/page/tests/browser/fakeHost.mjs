// A fake plug-in behind the page's "callback" message handler: it records
// what the page posts and answers with the initial state, formatted as the
// plug-in formats its script calls. Runs inside the page (addInitScript).
export function fakeHost(config) {
  const posted = [];
  window.__posted = posted;
  const b64 = (text) => {
    const bytes = new TextEncoder().encode(text);
    let binary = "";
    for (const b of bytes) binary += String.fromCharCode(b);
    return btoa(binary);
  };
  const call = (text) => window.eval(text);
  const samfd = (tag, base64) => call(`SAMFD(${tag}, ${base64.length ? base64.length + 1 : 0}, '${base64}')`);
  window.__samfd = (tag, text) => samfd(tag, b64(text));

  function pushInitialState() {
    samfd(-1, b64(JSON.stringify({ id: "params", params: config.schema })));
    for (const [i, v] of Object.entries(config.values ?? {})) call(`SPVFD(${i}, ${Number(v).toFixed(6)})`);
    samfd(211, b64(config.variant));
    if (config.realValues) samfd(207, config.realValues);
    if (config.prefs) samfd(205, b64(JSON.stringify(config.prefs)));
    if (config.bankState) samfd(201, b64(JSON.stringify(config.bankState)));
    if (config.learnState) samfd(219, b64(JSON.stringify(config.learnState)));
    call("SCVFD(0, -9.000000)");
    call("SCVFD(1, -13.500000)");
    call("SCVFD(4, 1.000000)");
    call("SCVFD(2, 0.500000)");
  }

  window.webkit = {
    messageHandlers: {
      callback: {
        postMessage(message) {
          posted.push(JSON.parse(JSON.stringify(message)));
          if (config.answerRequestInit && message.msg === "SAMFUI" && message.msgTag === 222) {
            setTimeout(pushInitialState, 0);
          }
        },
      },
    },
  };
  if (config.pushOnLoad) window.addEventListener("load", () => setTimeout(pushInitialState, 20));
}
