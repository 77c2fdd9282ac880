/**
 * Calls `onNear` once the element comes within `margin` px of the visible area, once; at once where the web view
 * cannot observe visibility.
 */
export function nearViewport(node: Element, { onNear, margin = 240 }: { onNear: () => void; margin?: number }) {
  if (typeof IntersectionObserver === 'undefined') {
    onNear();
    return {};
  }
  const observer = new IntersectionObserver(
    (entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        observer.disconnect();
        onNear();
      }
    },
    { rootMargin: `${margin}px` }
  );
  observer.observe(node);
  return { destroy: () => observer.disconnect() };
}
