import { Component, type ErrorInfo, type ReactNode } from "react";

interface Props {
  children: ReactNode;
}

interface State {
  error: Error | null;
  componentStack: string;
}

// Replaces the whole interface with the error when rendering throws. The
// text is shown as text, never as HTML.
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, componentStack: "" };

  static getDerivedStateFromError(error: Error): Partial<State> {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    const componentStack = info.componentStack ?? "";
    this.setState({ componentStack });
    console.error("[ErrorBoundary]", errorReport(error, componentStack));
  }

  render(): ReactNode {
    const { error, componentStack } = this.state;
    if (!error) return this.props.children;
    return (
      <div
        role="alert"
        style={{
          position: "fixed",
          inset: 0,
          background: "#1a0000",
          color: "#ff9b9b",
          font: "12px monospace",
          padding: 16,
          whiteSpace: "pre-wrap",
          overflow: "auto",
        }}
      >
        <div style={{ color: "#ff5252", fontWeight: "bold" }}>Ondrel UI error</div>
        {errorReport(error, componentStack)}
      </div>
    );
  }
}

function errorReport(error: Error, componentStack: string): string {
  return `${error.message}\n${error.stack ?? ""}\n--- component stack ---${componentStack}`;
}
