import type { ReactNode } from "react";
import CircularProgress from "@mui/material/CircularProgress";

// A waiting dialog's body: a progress ring beside the text (line breaks kept).
export function waitingContent(text: string): ReactNode {
  return (
    <div data-testid="waiting-content" style={{ display: "flex", gap: 16, alignItems: "flex-start" }}>
      <CircularProgress size={28} thickness={4.5} style={{ flex: "0 0 auto", marginTop: 2 }} />
      <div style={{ whiteSpace: "pre-wrap" }}>{text}</div>
    </div>
  );
}
