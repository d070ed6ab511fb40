// A fake plug-in behind the page's "callback" message handler: it records
// what the page posts and answers with the initial state, formatted as the
// plug-in formats its script calls. Runs inside the page (addInitScript),
// with the page's tag tables in config.msgTag and config.ctrlTag, which the
// checks' own page scripts find as window.__msgTag.
export function fakeHost(config) {
  const { msgTag, ctrlTag } = config;
  const posted = [];
  window.__posted = posted;
  window.__msgTag = msgTag;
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
    samfd(msgTag.ParamDescription, b64(JSON.stringify({ id: "params", params: config.schema })));
    for (const [i, v] of Object.entries(config.values ?? {})) call(`SPVFD(${i}, ${Number(v).toFixed(6)})`);
    samfd(msgTag.PluginVariant, b64(config.variant));
    if (config.realValues) samfd(msgTag.ParamRealValue, config.realValues);
    if (config.prefs) samfd(msgTag.UIPrefs, b64(JSON.stringify(config.prefs)));
    if (config.bankState) samfd(msgTag.BankStateRestore, b64(JSON.stringify(config.bankState)));
    if (config.learnState) samfd(msgTag.MidiLearnState, b64(JSON.stringify(config.learnState)));
    call(`SCVFD(${ctrlTag.OutMeterL}, -9.000000)`);
    call(`SCVFD(${ctrlTag.OutMeterR}, -13.500000)`);
    call(`SCVFD(${ctrlTag.PerfVolume}, 1.000000)`);
    call(`SCVFD(${ctrlTag.PitchBend}, 0.500000)`);
  }

  window.webkit = {
    messageHandlers: {
      callback: {
        postMessage(message) {
          posted.push(JSON.parse(JSON.stringify(message)));
          if (config.answerRequestInit && message.msg === "SAMFUI" && message.msgTag === msgTag.RequestInit) {
            setTimeout(pushInitialState, 0);
          }
        },
      },
    },
  };
  if (config.pushOnLoad) window.addEventListener("load", () => setTimeout(pushInitialState, 20));
}
