import { useEffect, useState } from "react";
import Button from "@mui/material/Button";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import TextField from "@mui/material/TextField";
import { dialogButtons, validateDialogInput } from "../stores/DialogStore";
import { usePage, useSelected } from "./PageContext";

// Shows the one open dialog of the dialog store. Titles and string contents
// are rendered as text (file names in them are never read as HTML).
export function DialogHost() {
  const { dialogStore } = usePage();
  const open = useSelected(dialogStore, (s) => s.open);
  const handleClose = useSelected(dialogStore, (s) => s.handleClose);
  const [value, setValue] = useState("");
  const [problem, setProblem] = useState<string | null>(null);

  useEffect(() => {
    setValue(open?.options.input?.defaultValue ?? "");
    setProblem(null);
  }, [open]);

  if (!open) return null;
  const { options } = open;
  const buttons = dialogButtons(options);
  const primaryText = (options.primaryButton ?? buttons[buttons.length - 1]).text;

  const confirm = (buttonText: string) => {
    if (options.input && buttonText === primaryText) {
      const refusal = validateDialogInput(options.input, value);
      if (refusal) {
        setProblem(refusal);
        return;
      }
      handleClose(value);
      return;
    }
    handleClose(buttonText);
  };

  return (
    <Dialog
      key={open.seq}
      open
      onClose={() => handleClose(null)}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          confirm(primaryText);
        }
      }}
      maxWidth="sm"
      fullWidth
    >
      {options.title !== undefined && <DialogTitle>{options.title}</DialogTitle>}
      <DialogContent>
        {options.content !== undefined && (
          <div data-testid="dialog-content" style={{ whiteSpace: "pre-wrap", wordBreak: "break-word" }}>
            {options.content}
          </div>
        )}
        {options.input && (
          <TextField
            className="block-host-shortcuts"
            autoFocus
            fullWidth
            margin="dense"
            variant="standard"
            type={options.input.type ?? "text"}
            label={options.input.label}
            placeholder={options.input.placeholder}
            value={value}
            onChange={(event) => {
              setValue(event.target.value);
              setProblem(null);
            }}
            error={problem !== null}
            helperText={problem ?? options.input.helperText}
          />
        )}
      </DialogContent>
      <DialogActions>
        {buttons.map((button) => (
          <Button
            key={button.text}
            color={button.color ?? "primary"}
            variant={button.variant ?? (button.text === primaryText ? "contained" : "text")}
            onClick={() => confirm(button.text)}
          >
            {button.text}
          </Button>
        ))}
      </DialogActions>
    </Dialog>
  );
}
