import { Colours } from "./theme";
import { DialogHost } from "./DialogHost";
import { EditorShell } from "./EditorShell";
import { InstrumentPage } from "./InstrumentPage";
import { usePage, useSelected } from "./PageContext";

// The root component: the effect page for the effect edition; nothing at all
// while a host has not yet said which edition it is (so the effect edition
// never flashes the instrument page); else the instrument page.
export function App() {
  const { variantStore, bridge } = usePage();
  const variant = useSelected(variantStore, (s) => s.variant);
  const resolved = useSelected(variantStore, (s) => s.resolved);

  let page;
  if (variant === "fx") {
    page = <EditorShell variant="fx" />;
  } else if (!resolved && bridge.hasHostBridge) {
    page = <div data-testid="variant-wait" style={{ position: "fixed", inset: 0, background: Colours.page }} />;
  } else {
    page = <InstrumentPage />;
  }
  return (
    <>
      {page}
      <DialogHost />
    </>
  );
}
