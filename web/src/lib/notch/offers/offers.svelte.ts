import { emit, invoke } from '$lib/bridge/native';
import { isRecord, PageEvents } from '$lib/bridge/events';
import { openUrl } from '$lib/bridge/window';
import { userErrorText } from '$lib/errors/errorText';
import { productEvent } from '$lib/helpers/session';
import { FeatureFlag, featureFlags } from '$lib/stores/featureFlags';
import { asList, crmRequest, query } from '$lib/workspace/crm';
import { listMentions, markMentionSeen, type Mention } from '../mentions';
import { NotchEvents, warn, type NotchPage } from '../notchPage.svelte';
import { machineTzOffsetMinutes } from '../assistant/actTexts';
import type { ChatFlow } from '../assistant/chatFlow.svelte';
import {
  briefQuestions,
  countInCrm,
  nudgeCandidate,
  nudgeFromAnswer,
  readCalendar,
  readJoinSelection,
  trayMeeting,
  upcomingWindow,
  type CalendarEvent,
  type PrecallNudge,
  type UpcomingMeeting
} from './offerRules';

/**
 * The offers the idle notch makes every minute: the meeting about to start, the pre-call nudge, a teammate's
 * hand-off, a mention, and the review count; also the menu-bar meeting reminder and the calendar-join choice.
 */

export interface HandoffOffer {
  id: string;
  fromName: string;
  headline: string;
  nextAction: string | null;
  contactName: string;
  companyName: string | null;
}

const NUDGE_SHOWN_MS = 30_000;
const SURFACE = 'notch';
const text = (value: unknown) => (typeof value === 'string' ? value : '');

function readHandoff(value: unknown): HandoffOffer | null {
  if (!isRecord(value) || text(value.id) === '') return null;
  const brief = isRecord(value.brief) ? value.brief : {};
  const contact = isRecord(brief.contact) ? brief.contact : {};
  return {
    id: text(value.id),
    fromName: text(value.from_user_id),
    headline: text(brief.headline),
    nextAction: text(brief.suggested_next_action).trim() || null,
    contactName: text(contact.name),
    companyName: text(contact.company_name).trim() || null
  };
}

export class Offers {
  upcomingBusy = $state(false);
  handoffBusy = $state(false);
  mentionBusy = $state(false);

  private dismissedUpcomingId: string | null = null;
  private dismissedHandoffs = new Set<string>();
  private nudgeTimer: ReturnType<typeof setTimeout> | null = null;
  private stopWatch: (() => void) | null = null;

  constructor(
    private readonly notch: NotchPage,
    private readonly chat: ChatFlow
  ) {}

  get upcoming(): UpcomingMeeting | null {
    return this.notch.s.upcomingMeeting as UpcomingMeeting | null;
  }
  get nudge(): PrecallNudge | null {
    return this.notch.s.precallNudge as PrecallNudge | null;
  }
  get handoff(): HandoffOffer | null {
    return this.notch.s.pendingHandoff as HandoffOffer | null;
  }
  get mention(): Mention | null {
    return this.notch.s.pendingMention as Mention | null;
  }

  install(): void {
    const notch = this.notch;
    notch.handle(NotchEvents.calendarJoinSelected, (payload) => this.joinSelected(payload));
    const tick = notch.hooks.minuteTick;
    notch.hooks.minuteTick = () => {
      tick?.();
      void this.readCalendar();
      void this.readHandoffs();
      void this.readMention();
      void this.readReviewCount();
    };
    notch.hooks.resetOffers = () => {
      this.dismissedUpcomingId = null;
      this.hideNudge();
      notch.s.pendingHandoff = null;
      notch.s.pendingMention = null;
    };
    const tearDown = notch.hooks.tearDown;
    notch.hooks.tearDown = () => {
      tearDown?.();
      this.hideNudge();
      this.stopWatch?.();
    };
    // A detected call hides the nudge.
    this.stopWatch = $effect.root(() => {
      $effect(() => {
        if (notch.s.detectorPlatform) this.hideNudge();
      });
    });
  }

  // ---- upcoming meeting and tray reminder -------------------------------------------------------------------------

  private async readCalendar(): Promise<void> {
    const notch = this.notch;
    const account = notch.accountGeneration;
    const clearTray = () => invoke('set_tray_meeting_reminder', { meeting: null }).catch(() => {});
    try {
      const calendar = readCalendar(await invoke('home_calendar_google', { tzOffsetMinutes: machineTzOffsetMinutes() }));
      if (account !== notch.accountGeneration) return;
      if (!calendar.connected) {
        void clearTray();
        notch.s.upcomingMeeting = null;
        return;
      }
      const now = Date.now();
      invoke('set_tray_meeting_reminder', { meeting: trayMeeting(calendar.events, now) }).catch(() => {});
      const window = upcomingWindow(calendar.events, now);
      await this.offerUpcoming(window[0] ?? null, account);
      void this.checkPrecallNudge(calendar.events);
    } catch (error) {
      if (account !== notch.accountGeneration) return;
      warn('home_calendar_google failed', error);
      void clearTray();
      notch.s.upcomingMeeting = null;
    }
  }

  private async offerUpcoming(event: CalendarEvent | null, account: number): Promise<void> {
    const notch = this.notch;
    if (!event || event.id === this.dismissedUpcomingId) {
      notch.s.upcomingMeeting = null;
      return;
    }
    let inCrm: number | null = null;
    try {
      const contacts = asList(await crmRequest('GET', '/v1/crm/contacts'));
      const emails = new Set(contacts.flatMap((contact) => (isRecord(contact) ? [text(contact.email).trim().toLowerCase()] : [])));
      inCrm = countInCrm(event.attendees, emails);
    } catch {
      inCrm = null;
    }
    if (account !== notch.accountGeneration || event.id === this.dismissedUpcomingId) return;
    notch.s.upcomingMeeting = {
      id: event.id,
      title: event.title,
      startMs: event.startMs,
      endMs: event.endMs,
      meetingUrl: event.meetingUrl,
      inCrm,
      total: event.attendees.length,
      attendees: event.attendees
    } satisfies UpcomingMeeting;
  }

  dismissUpcoming(): void {
    this.dismissedUpcomingId = this.upcoming?.id ?? this.dismissedUpcomingId;
    this.notch.s.upcomingMeeting = null;
  }

  async joinUpcoming(): Promise<void> {
    const meeting = this.upcoming;
    if (!meeting?.meetingUrl || this.upcomingBusy) return;
    this.upcomingBusy = true;
    try {
      const selection = {
        id: meeting.id,
        title: meeting.title,
        startMs: meeting.startMs,
        endMs: meeting.endMs,
        meetingUrl: meeting.meetingUrl,
        attendees: meeting.attendees
      };
      await emit(PageEvents.calendarJoinSelected, selection);
      this.notch.calendarJoinSelection = selection;
      this.dismissUpcoming();
      await openUrl(meeting.meetingUrl);
    } catch (error) {
      warn('joinUpcomingMeeting failed', error);
      this.notch.showFailure(userErrorText(error, 'Could not open the meeting — try again.'));
    } finally {
      this.upcomingBusy = false;
    }
  }

  async briefUpcoming(): Promise<void> {
    const meeting = this.upcoming;
    if (!meeting || this.upcomingBusy) return;
    this.upcomingBusy = true;
    const { question, shown } = briefQuestions(meeting);
    try {
      const asked = this.chat.askShown(question, shown);
      this.dismissUpcoming();
      await asked;
    } catch {
      // The ask shows its own failure.
    } finally {
      this.upcomingBusy = false;
    }
  }

  private joinSelected(payload: unknown): void {
    const selection = readJoinSelection(payload);
    if (!selection) return;
    this.notch.calendarJoinSelection = selection;
    this.dismissedUpcomingId = selection.id;
    if (this.upcoming?.id === selection.id) this.notch.s.upcomingMeeting = null;
  }

  // ---- pre-call nudge -----------------------------------------------------------------------------------------------

  private async checkPrecallNudge(events: CalendarEvent[]): Promise<void> {
    const notch = this.notch;
    const s = notch.s;
    const busyWithCall = () => this.nudge !== null || !!s.detectorPlatform || s.liveCallState === 'streaming' || s.liveCallState === 'finalizing';
    if (busyWithCall()) return;
    const account = notch.accountGeneration;
    try {
      const status = await invoke('live_call_stream_status');
      if (isRecord(status) && status.active === true) return;
    } catch {
      // An unreadable stream status does not hold the nudge back.
    }
    const event = nudgeCandidate(events, Date.now());
    if (!event) return;
    try {
      if ((await invoke('precall_nudge_was_shown', { eventId: event.id })) === true) return;
    } catch {
      return;
    }
    let answer: unknown;
    try {
      const path = `/v1/precall/nudge?${query([
        ['event_id', event.id],
        ['tz_offset_minutes', machineTzOffsetMinutes()]
      ])}`;
      answer = await crmRequest('GET', path);
    } catch {
      return;
    }
    const nudge = nudgeFromAnswer(event, answer);
    if (!nudge || account !== notch.accountGeneration || busyWithCall()) return;
    s.precallNudge = nudge;
    productEvent('nudge_shown', SURFACE, String(nudge.hasMemoryFact));
    invoke('mark_precall_nudge_shown', { eventId: event.id }).catch(() => {});
    this.nudgeTimer = setTimeout(() => this.hideNudge(), NUDGE_SHOWN_MS);
  }

  hideNudge(): void {
    if (this.nudgeTimer) clearTimeout(this.nudgeTimer);
    this.nudgeTimer = null;
    this.notch.s.precallNudge = null;
  }

  openNudgeDossier(): void {
    const nudge = this.nudge;
    if (!nudge) return;
    productEvent('nudge_opened', SURFACE, String(nudge.hasMemoryFact));
    this.hideNudge();
    this.notch
      .revealWorkspace()
      .then((workspace) => workspace.openPrecallDossier(nudge.eventId))
      .catch((error) => {
        warn('openPrecallDossier failed', error);
        this.notch.showFailure(userErrorText(error, 'Could not load pre-call brief — try again.'));
      });
  }

  // ---- hand-off, mention, review count ------------------------------------------------------------------------------

  private async readHandoffs(): Promise<void> {
    // The first tick runs at start-up, possibly before the flags are read.
    await featureFlags.ensureLoaded().catch(() => {});
    if (!featureFlags.isEnabled(FeatureFlag.handoffWorkflows)) return;
    const account = this.notch.accountGeneration;
    try {
      const answer = await invoke('handoff_list_inbox', { status: 'pending' });
      if (account !== this.notch.accountGeneration) return;
      const list = asList(isRecord(answer) ? answer.handoffs : undefined);
      this.notch.s.pendingHandoff =
        list.map(readHandoff).find((offer): offer is HandoffOffer => offer !== null && !this.dismissedHandoffs.has(offer.id)) ?? null;
    } catch {
      // Hand-offs are offered again at the next minute.
    }
  }

  async acceptHandoff(): Promise<void> {
    const offer = this.handoff;
    if (!offer || this.handoffBusy) return;
    this.handoffBusy = true;
    try {
      await invoke('handoff_accept', { handoffId: offer.id });
      this.notch.s.pendingHandoff = null;
      await this.readHandoffs();
    } catch (error) {
      warn('could not accept hand-off', error);
    } finally {
      this.handoffBusy = false;
    }
  }

  openHandoff(): void {
    // The card gives way so the workspace may open; the offer comes back at the next minute tick until handled.
    this.notch.s.pendingHandoff = null;
    this.openRecords().catch((error) => {
      warn('could not open hand-off', error);
      this.notch.showFailure(userErrorText(error, 'Could not open the hand-off — try again.'));
    });
  }

  dismissHandoff(): void {
    const offer = this.handoff;
    if (offer) this.dismissedHandoffs.add(offer.id);
    this.notch.s.pendingHandoff = null;
  }

  private async openRecords(id?: string): Promise<void> {
    (await this.notch.revealWorkspace()).openRecords('contacts', id);
  }

  private async readMention(): Promise<void> {
    const account = this.notch.accountGeneration;
    try {
      const mentions = await listMentions();
      if (account === this.notch.accountGeneration) this.notch.s.pendingMention = mentions[0] ?? null;
    } catch {
      // Mentions are read again at the next minute.
    }
  }

  async dismissMention(): Promise<void> {
    const mention = this.mention;
    if (!mention) return;
    this.notch.s.pendingMention = null;
    await markMentionSeen(mention.note_id).catch((error) => warn('could not mark mention seen', error));
    await this.readMention();
  }

  async openMention(): Promise<void> {
    const mention = this.mention;
    if (!mention || this.mentionBusy) return;
    this.mentionBusy = true;
    try {
      await markMentionSeen(mention.note_id);
      this.notch.s.pendingMention = null;
      await this.openRecords(mention.subject_type === 'contact' ? mention.subject_id : undefined);
    } catch (error) {
      warn('could not open mention', error);
    } finally {
      this.mentionBusy = false;
    }
    await this.readMention();
  }

  private async readReviewCount(): Promise<void> {
    const account = this.notch.accountGeneration;
    try {
      const answer = await crmRequest('GET', '/v1/review/updates?status=proposed&limit=100');
      if (account === this.notch.accountGeneration) this.notch.reviewCount = Array.isArray(answer) ? answer.length : 0;
    } catch {
      // The last count stays.
    }
  }
}
