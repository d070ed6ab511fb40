import { useEffect, useState } from "react";
import { AccountPageUrl, PageVersion, checkForUpdate, type Fetcher } from "../instrument/UpdateCheck";
import { usePage } from "./PageContext";
import { Colours, ReadoutFont } from "./theme";
import { OpenSourceNotices } from "./OpenSourceNotices";
import { PatchHeader } from "./library/PatchHeader";

const logoSvg =
  "data:image/svg+xml;utf8," +
  encodeURIComponent(
    `<svg xmlns="http://www.w3.org/2000/svg" width="150" height="22" viewBox="0 0 150 22"><text x="0" y="17" font-family="Jost, Arial, sans-serif" font-size="19" letter-spacing="6" fill="#eef2f4">ONDREL</text><rect x="0" y="20" width="34" height="2" fill="#40C4FF"/></svg>`,
  );

// The update notice: asked once per page load, inside the plug-in only.
function UpdateNotice({ fetcher }: { fetcher?: Fetcher }) {
  const { bridge } = usePage();
  const [latest, setLatest] = useState<string | null>(null);
  const [closed, setClosed] = useState(false);
  useEffect(() => {
    if (!bridge.hasHostBridge) return;
    let live = true;
    const get: Fetcher = fetcher ?? ((url) => fetch(url, { cache: "no-store" }));
    void checkForUpdate(get).then((v) => live && setLatest(v));
    return () => {
      live = false;
    };
  }, [bridge, fetcher]);
  if (!latest || closed) return null;
  return (
    <span
      data-testid="update-notice"
      title="Open account page to update"
      style={{
        display: "inline-flex",
        alignItems: "center",
        gap: 6,
        padding: "1px 4px 1px 8px",
        borderRadius: 10,
        background: "rgba(255,179,0,0.18)",
        border: "1px solid #ffb300",
        color: "#ffcc66",
        font: `11px ${ReadoutFont}`,
      }}
    >
      <span role="button" tabIndex={0} style={{ cursor: "pointer" }} onClick={() => bridge.openUrl(AccountPageUrl)}>
        {`v${latest} Update?`}
      </span>
      <button
        type="button"
        aria-label="close"
        onClick={() => setClosed(true)}
        style={{ border: "none", background: "transparent", color: "#ffcc66", cursor: "pointer", padding: "0 2px" }}
      >
        ×
      </button>
    </span>
  );
}

// The page header: the product logo, the update notice and the caption that
// opens the open-source notices. The effect edition shows its own logo text
// and the amber "FX" caption.
export function PageHeader({ height, effectEdition = false }: { height: number; effectEdition?: boolean }) {
  const [noticesOpen, setNoticesOpen] = useState(false);
  return (
    <header
      style={{
        display: "flex",
        alignItems: "center",
        gap: 12,
        height,
        flex: "0 0 auto",
        padding: "0 4px",
      }}
    >
      <img
        src={logoSvg}
        alt={effectEdition ? "Ondrel FX" : "Ondrel"}
        height={Math.round(height * 0.62)}
        style={{ display: "block" }}
      />
      {effectEdition ? (
        <span style={{ fontSize: 12, letterSpacing: "0.3em", color: "#ffab00", fontWeight: 500 }}>FX</span>
      ) : (
        <>
          <span
            data-fit=""
            style={{
              fontSize: 10,
              letterSpacing: "0.3em",
              color: Colours.textDim,
              whiteSpace: "nowrap",
              overflow: "hidden",
              minWidth: 0,
              flex: "0 1 auto",
            }}
          >
            TWO-LAYER POLYPHONIC SYNTHESIZER
          </span>
          <div style={{ flex: 1 }} />
          <PatchHeader height={Math.max(16, height - 4)} />
        </>
      )}
      <div style={{ flex: 1 }} />
      <UpdateNotice />
      <span
        role="button"
        tabIndex={0}
        data-testid="oss-caption"
        onClick={() => setNoticesOpen(true)}
        style={{ fontSize: 10, letterSpacing: "0.12em", color: Colours.textDim, cursor: "pointer" }}
      >
        {`v${PageVersion} · OPEN SOURCE`}
      </span>
      <OpenSourceNotices open={noticesOpen} onClose={() => setNoticesOpen(false)} />
    </header>
  );
}
