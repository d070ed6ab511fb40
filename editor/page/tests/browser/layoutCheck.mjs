// Runs inside the page: the layout faults a musician would see. Returns a
// list of problems (empty when the page is clean):
// - two control boxes that overlap,
// - a control that sticks out of its module or the window,
// - a text that overflows its box or its parent.
export function layoutProblems() {
  const problems = [];
  const visible = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const style = getComputedStyle(e);
      if (style.display === "none" || style.visibility === "hidden" || Number(style.opacity) === 0) return false;
      if (e.hasAttribute("inert") || e.getAttribute("aria-hidden") === "true") return false;
    }
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  };
  const name = (el) => {
    const module = el.closest("[data-module]")?.getAttribute("data-module") ?? "";
    return `${module} ${el.getAttribute("data-control") ?? el.textContent?.trim().slice(0, 20)}`.trim();
  };
  const eps = 0.5;
  const inside = (a, b) =>
    a.left >= b.left - eps && a.right <= b.right + eps && a.top >= b.top - eps && a.bottom <= b.bottom + eps;

  const controls = [...document.querySelectorAll("[data-control]")].filter(visible);
  const rects = controls.map((el) => el.getBoundingClientRect());
  for (let i = 0; i < controls.length; i++) {
    for (let j = i + 1; j < controls.length; j++) {
      if (controls[i].contains(controls[j]) || controls[j].contains(controls[i])) continue;
      const a = rects[i];
      const b = rects[j];
      const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (w > eps && h > eps) problems.push(`overlap: ${name(controls[i])} / ${name(controls[j])}`);
    }
    const section = controls[i].closest("[data-module]");
    if (section && !inside(rects[i], section.getBoundingClientRect()))
      problems.push(`outside its module: ${name(controls[i])}`);
    if (rects[i].left < -eps || rects[i].right > window.innerWidth + eps)
      problems.push(`outside the window: ${name(controls[i])}`);
  }
  for (const section of document.querySelectorAll("[data-module]")) {
    if (!visible(section)) continue;
    const r = section.getBoundingClientRect();
    if (r.left < -eps || r.right > window.innerWidth + eps)
      problems.push(`module outside the window: ${section.getAttribute("data-module")}`);
  }
  for (const el of document.querySelectorAll("[data-fit]")) {
    if (!visible(el)) continue;
    if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).display !== "inline") {
      problems.push(`text too wide: ${name(el)} (${el.scrollWidth} > ${el.clientWidth})`);
    }
    if (el.scrollHeight > el.clientHeight + 1 && getComputedStyle(el).display !== "inline") {
      problems.push(`text too tall: ${name(el)} (${el.scrollHeight} > ${el.clientHeight})`);
    }
    const parent = el.parentElement;
    if (parent && !inside(el.getBoundingClientRect(), parent.getBoundingClientRect())) {
      problems.push(`text outside its box: ${name(el)}`);
    }
  }
  return problems;
}
