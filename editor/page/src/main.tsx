import "@fontsource/jost/latin-400.css";
import "@fontsource/red-hat-mono/latin-400.css";
import { createRoot } from "react-dom/client";

const root = document.getElementById("root");
if (!root) throw new Error("root element not found");
createRoot(root).render(<div style={{ fontFamily: "Jost", color: "#fff" }}>Ondrel</div>);
requestAnimationFrame(() => document.getElementById("splash")?.classList.add("hidden"));
