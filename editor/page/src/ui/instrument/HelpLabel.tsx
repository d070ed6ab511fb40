import { useState, type CSSProperties, type ReactNode } from "react";
import Popover from "@mui/material/Popover";
import { helpIn, type HelpEntry } from "../../i18n/HelpEntry";
import { HelpByKey } from "../../i18n/HelpKeys";
import { HelpByParam } from "../../i18n/HelpParams";
import { upperIndexOf } from "../../params/ParamIndex";
import { Colours, ReadoutFont } from "../theme";
import { useLang } from "./Lang";

export function helpEntryFor(param?: number, key?: string): HelpEntry | undefined {
  if (param !== undefined) return HelpByParam[upperIndexOf(param)];
  if (key !== undefined) return HelpByKey[key];
  return undefined;
}

// A control's label; when its parameter or key has a help entry it is
// underlined with dots and a click opens the help in the current language.
export function HelpLabel({
  children,
  param,
  helpKey,
  style,
  className,
}: {
  children: ReactNode;
  param?: number;
  helpKey?: string;
  style?: CSSProperties;
  className?: string;
}) {
  const lang = useLang();
  const entry = helpEntryFor(param, helpKey);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  if (!entry) {
    return (
      <span className={className} style={style} data-fit="">
        {children}
      </span>
    );
  }
  const text = helpIn(entry, lang);
  return (
    <>
      <span
        className={className}
        data-fit=""
        data-help={param ?? helpKey}
        role="button"
        tabIndex={-1}
        onClick={(e) => setAnchor(e.currentTarget)}
        style={{
          cursor: "help",
          textDecorationLine: "underline",
          textDecorationStyle: "dotted",
          textDecorationColor: "rgba(255,255,255,0.45)",
          textUnderlineOffset: 2,
          ...style,
        }}
      >
        {children}
      </span>
      {anchor && (
        <Popover
          open
          anchorEl={anchor}
          onClose={() => setAnchor(null)}
          onClick={() => setAnchor(null)}
          anchorOrigin={{ vertical: "bottom", horizontal: "center" }}
          transformOrigin={{ vertical: "top", horizontal: "center" }}
          slotProps={{
            paper: {
              "data-testid": "help-popover",
              sx: {
                maxWidth: 340,
                p: 1.5,
                bgcolor: "#1B2226",
                border: `1px solid ${Colours.panelEdge}`,
                color: Colours.text,
                fontSize: 12.5,
                lineHeight: 1.55,
              },
            } as object,
          }}
        >
          <div style={{ fontSize: 14, fontWeight: 500, color: Colours.accent, marginBottom: 6 }}>{text.fullName}</div>
          {text.description.map((p, i) => (
            <p key={i} style={{ margin: "0 0 6px" }}>
              {p}
            </p>
          ))}
          {text.modes && (
            <div style={{ marginTop: 4, display: "grid", gridTemplateColumns: "auto 1fr", columnGap: 10, rowGap: 3 }}>
              {text.modes.map((m) => (
                <div key={m.label} style={{ display: "contents" }}>
                  <span style={{ fontFamily: ReadoutFont, color: Colours.accent, whiteSpace: "nowrap" }}>
                    {m.label}
                  </span>
                  <span>{m.desc}</span>
                </div>
              ))}
            </div>
          )}
        </Popover>
      )}
    </>
  );
}
