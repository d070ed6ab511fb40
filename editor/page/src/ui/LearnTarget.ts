import { useCallback, useContext } from "react";
import { targetIdOfParam } from "../midi/LearnTargets";
import { PageContext } from "./PageContext";

// The ref of a parameter control's element: while the element is mounted it
// is the MIDI learn target of parameter `paramIdx` (under the id the
// parameter maps to), so that learning draws a box over it. Null, or a
// parameter without a target id, registers nothing.
export function useLearnTarget(paramIdx: number | null | undefined) {
  const registry = useContext(PageContext)?.learnTargets;
  const id = paramIdx === null || paramIdx === undefined ? null : targetIdOfParam(paramIdx);
  return useCallback(
    (element: HTMLElement | null) => {
      if (!element || !registry || !id) return;
      return registry.getState().register(id, element);
    },
    [registry, id],
  );
}
