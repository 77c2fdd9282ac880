import { normalizeTabOrder, StorageKey, type WorkspaceTab } from '$lib/storage/keys';
import { readJson, writeJson } from '$lib/storage/localStore';

/** The workspace's tabs: their labels, which of them a member sees, and the order the user chose for them. */

export const TAB_LABELS: Record<WorkspaceTab, string> = {
  now: 'Home',
  inbox: 'Inbox',
  calls: 'Calls',
  review: 'Review',
  records: 'Records',
  admin: 'Admin'
};

/** Moving a tab starts only after the pointer travelled this far, so a click never reorders. */
export const TAB_DRAG_START_PX = 5;

export function readTabOrder(): WorkspaceTab[] {
  return normalizeTabOrder(readJson(StorageKey.workspaceTabOrder));
}

export function saveTabOrder(order: WorkspaceTab[]): void {
  writeJson(StorageKey.workspaceTabOrder, order);
}

/** Admin is for team owners and admins only, whatever the stored order lists. */
export function visibleTabs(order: WorkspaceTab[], permissionRole: string | null): WorkspaceTab[] {
  const admin = permissionRole === 'owner' || permissionRole === 'admin';
  return order.filter((tab) => tab !== 'admin' || admin);
}

/** The order with `tab` placed before or after `over`; the same array when nothing moves. */
export function placeTab(order: WorkspaceTab[], tab: WorkspaceTab, over: WorkspaceTab, after: boolean): WorkspaceTab[] {
  if (tab === over || !order.includes(tab) || !order.includes(over)) return order;
  const rest = order.filter((id) => id !== tab);
  const index = rest.indexOf(over) + (after ? 1 : 0);
  const next = [...rest.slice(0, index), tab, ...rest.slice(index)];
  return next.every((id, i) => id === order[i]) ? order : next;
}

/** The order with `tab` moved one place among the visible tabs (-1 left, +1 right). */
export function stepTab(order: WorkspaceTab[], visible: WorkspaceTab[], tab: WorkspaceTab, step: -1 | 1): WorkspaceTab[] {
  const at = visible.indexOf(tab);
  const neighbour = visible[at + step];
  if (at < 0 || !neighbour) return order;
  return placeTab(order, tab, neighbour, step > 0);
}

export function moveAnnouncement(tab: WorkspaceTab, visible: WorkspaceTab[]): string {
  return `${TAB_LABELS[tab]} moved to position ${visible.indexOf(tab) + 1} of ${visible.length}.`;
}
