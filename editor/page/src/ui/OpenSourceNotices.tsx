import Dialog from "@mui/material/Dialog";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import pkg from "../../package.json";
import { PageVersion } from "../instrument/UpdateCheck";
import { usePage } from "./PageContext";
import { Colours, ReadoutFont } from "./theme";

const CoreLibraries = [
  { name: "iPlug2", licence: "zlib-style WDL licence" },
  { name: "Steinberg VST3 SDK", licence: "MIT" },
  { name: "nlohmann/json", licence: "MIT" },
  { name: "RtMidi", licence: "MIT-style" },
];

const PageLibraries: { name: string; licence: string; repo: string }[] = [
  { name: "react", licence: "MIT", repo: "https://github.com/facebook/react" },
  { name: "react-dom", licence: "MIT", repo: "https://github.com/facebook/react" },
  { name: "@mui/material", licence: "MIT", repo: "https://github.com/mui/material-ui" },
  { name: "@emotion/react", licence: "MIT", repo: "https://github.com/emotion-js/emotion" },
  { name: "@emotion/styled", licence: "MIT", repo: "https://github.com/emotion-js/emotion" },
  { name: "@base-ui/react", licence: "MIT", repo: "https://github.com/mui/base-ui" },
  { name: "zustand", licence: "MIT", repo: "https://github.com/pmndrs/zustand" },
  { name: "@dnd-kit/core", licence: "MIT", repo: "https://github.com/clauderic/dnd-kit" },
  { name: "@dnd-kit/sortable", licence: "MIT", repo: "https://github.com/clauderic/dnd-kit" },
  { name: "@floating-ui/react", licence: "MIT", repo: "https://github.com/floating-ui/floating-ui" },
  { name: "@popperjs/core", licence: "MIT", repo: "https://github.com/floating-ui/floating-ui" },
  {
    name: "react-transition-group",
    licence: "BSD-3-Clause",
    repo: "https://github.com/reactjs/react-transition-group",
  },
  { name: "reselect", licence: "MIT", repo: "https://github.com/reduxjs/reselect" },
  { name: "buffer", licence: "MIT", repo: "https://github.com/feross/buffer" },
  { name: "@fontsource/jost", licence: "OFL-1.1", repo: "https://github.com/fontsource/font-files" },
  { name: "@fontsource/red-hat-mono", licence: "OFL-1.1", repo: "https://github.com/fontsource/font-files" },
];

const versionOf = (name: string) => ((pkg.dependencies as Record<string, string>)[name] ?? "").replace(/^[\^~]/, "");

// The product's version and the libraries it is built with.
export function OpenSourceNotices({ open, onClose }: { open: boolean; onClose(): void }) {
  const { bridge } = usePage();
  return (
    <Dialog open={open} onClose={onClose} maxWidth="sm" fullWidth>
      <DialogTitle sx={{ fontSize: 16 }}>{`Ondrel ${PageVersion}`}</DialogTitle>
      <DialogContent sx={{ fontSize: 12.5, color: Colours.text }}>
        <div style={{ color: Colours.accent, margin: "4px 0" }}>Core Libraries</div>
        {CoreLibraries.map((l) => (
          <div key={l.name}>
            {l.name} — <span style={{ color: Colours.textDim }}>{l.licence}</span>
          </div>
        ))}
        <div style={{ color: Colours.accent, margin: "12px 0 4px" }}>Editor page</div>
        {PageLibraries.map((l) => (
          <div key={l.name} style={{ display: "flex", gap: 8 }}>
            <span style={{ minWidth: 190 }}>{l.name}</span>
            <span style={{ fontFamily: ReadoutFont, minWidth: 60 }}>{versionOf(l.name)}</span>
            <span style={{ color: Colours.textDim, minWidth: 90 }}>{l.licence}</span>
            <a
              href={l.repo}
              onClick={(e) => {
                e.preventDefault();
                bridge.openUrl(l.repo);
              }}
              style={{ color: Colours.accent }}
            >
              repository
            </a>
          </div>
        ))}
      </DialogContent>
    </Dialog>
  );
}
