import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { warn, type NotchPage } from '../notchPage.svelte';
import {
  ATTACH_FAILED_NOTE,
  candidateNames,
  cleanEmails,
  matchedNote,
  mergeParticipants,
  readIdentification,
  reviewNote,
  withNewPeople,
  type Attendee,
  type ContactChoice
} from './callIdentity';

/**
 * Who is on a registered call, found without holding up the consent card: calendar attendees, the caller's
 * identity for phone calls, candidate names, the service's identification, and the participants it records.
 */

export interface IdentifyInput {
  callId: string;
  platform: string;
  windowTitle: string;
  meetingUrl: string | null;
  callerPhone: string | null;
  /** Attendees of the calendar event the user chose to join, when one was taken. */
  chosenAttendees: Attendee[] | null;
  externalCalendarEventId: string | null;
  /** Whether the flow is still about this call (account, call generation, call id). */
  isCurrent: () => boolean;
}

/** What identification found, for the consent card's match line and the call's later steps. */
export interface IdentifiedContact {
  id: string;
  name: string;
  companyName: string;
}

export class CallIdentification {
  identified: IdentifiedContact | null = $state(null);
  identifiedVia: string | null = $state(null);
  confidence: number | null = null;
  matchNote = $state('');
  choices: ContactChoice[] = $state([]);
  /** Filled by the calendar signals when the call had none. */
  meetingUrl: string | null = null;
  title: string | null = null;
  callerPhone: string | null = null;

  constructor(private readonly notch: NotchPage) {}

  reset(): void {
    this.identified = null;
    this.identifiedVia = null;
    this.confidence = null;
    this.matchNote = '';
    this.choices = [];
    this.meetingUrl = null;
    this.title = null;
    this.callerPhone = null;
  }

  /** The consent card's line under the consent text. */
  get matchLine(): string {
    const contact = this.identified;
    if (!contact) return this.matchNote;
    const head = contact.companyName ? `${contact.name} · ${contact.companyName}` : contact.name;
    if (this.identifiedVia === 'phone') return `${head} · exact phone match · Start will link this call`;
    return this.identifiedVia ? `${head} · matched from ${this.identifiedVia.replace(/_/g, ' ')}` : head;
  }

  async run(input: IdentifyInput): Promise<void> {
    const { callId, isCurrent } = input;
    let meetingUrl = input.meetingUrl;
    let externalId = input.externalCalendarEventId;
    let attendees: Attendee[] = [];
    let emails: string[] = [];
    if (input.chosenAttendees) {
      attendees = input.chosenAttendees.flatMap((attendee) => {
        const email = cleanEmails([attendee.email])[0];
        return email ? [{ name: attendee.name.trim(), email }] : [];
      });
      emails = attendees.map((attendee) => attendee.email);
    } else {
      try {
        const signals = await invoke('current_calendar_call_signals', { meetingUrl });
        if (!isCurrent()) return;
        if (isRecord(signals)) {
          emails = cleanEmails(Array.isArray(signals.attendeeEmails) ? signals.attendeeEmails : []);
          attendees = (Array.isArray(signals.attendees) ? signals.attendees : []).flatMap((entry) => {
            if (!isRecord(entry)) return [];
            const email = cleanEmails([entry.email])[0];
            return email ? [{ name: textOrNull(entry.name)?.trim() ?? '', email }] : [];
          });
          meetingUrl = meetingUrl || textOrNull(signals.meetingUrl)?.trim() || null;
          externalId = textOrNull(signals.externalCalendarEventId) ?? externalId;
          const eventTitle = textOrNull(signals.eventTitle)?.trim();
          if (eventTitle) this.title = eventTitle;
          this.meetingUrl = meetingUrl;
        }
      } catch (error) {
        warn('current_calendar_call_signals failed', error);
      }
    }
    if (!isCurrent()) return;

    let displayName: string | null = null;
    let callerPhone = input.callerPhone;
    if (input.platform === 'facetime' || input.platform === 'phone') {
      try {
        const identity = await invoke('current_call_identity', { windowTitle: input.windowTitle });
        if (!isCurrent()) return;
        if (isRecord(identity)) {
          const phone = textOrNull(identity.phone_number)?.trim();
          if (phone) callerPhone = this.callerPhone = phone;
          displayName = textOrNull(identity.display_name)?.trim() || null;
        }
      } catch (error) {
        warn('current_call_identity failed', error);
      }
    }

    let detectedNames: unknown = [];
    try {
      detectedNames = await invoke('current_call_candidate_names', { windowTitle: input.windowTitle });
    } catch (error) {
      warn('current_call_candidate_names failed', error);
    }
    if (!isCurrent()) return;
    const names = candidateNames(displayName, input.windowTitle, detectedNames);

    let participants = mergeParticipants(attendees, emails, []);
    if (meetingUrl || emails.length > 0 || names.length > 0 || callerPhone) {
      try {
        const answer = await invoke('identify_call', {
          attendeeEmails: emails,
          attendees: attendees.length > 0 ? attendees : emails.map((email) => ({ name: '', email })),
          meetingUrl,
          candidateNames: names,
          externalCalendarEventId: externalId,
          callerPhone
        });
        if (!isCurrent()) return;
        const identification = readIdentification(answer);
        participants = mergeParticipants(attendees, emails, identification.participants);
        await this.applyIdentification(callId, identification, isCurrent);
        if (!isCurrent()) return;
        this.matchNote = withNewPeople(this.matchNote, identification.participants);
      } catch (error) {
        if (!isCurrent()) return;
        warn('identify_call failed', error);
      }
    }

    if (participants.length > 0) {
      const rows = participants.map((row) => ({ name: row.name, email: row.email, contactId: row.contactId }));
      await invoke('live_call_set_participants', { callId, names: [], attendees: rows }).catch((error) =>
        warn('live_call_set_participants failed', error)
      );
    } else if (displayName) {
      await invoke('live_call_set_caller_identity', { callId, displayName }).catch((error) =>
        warn('live_call_set_caller_identity failed', error)
      );
    }
  }

  private async applyIdentification(callId: string, identification: ReturnType<typeof readIdentification>, isCurrent: () => boolean): Promise<void> {
    const notch = this.notch;
    if (notch.activeContact) return;
    this.choices = identification.choices;
    const auto = identification.autoAttach;
    const choice = auto ? identification.choices.find((entry) => entry.id === auto.contactId) : undefined;
    if (!auto) {
      this.matchNote = reviewNote(identification);
      return;
    }
    const name = choice ? [choice.firstName, choice.lastName].filter(Boolean).join(' ') : '';
    try {
      await invoke('live_call_set_contact', { callId, contactId: auto.contactId });
      if (!isCurrent()) return;
      this.identified = { id: auto.contactId, name: name || 'contact', companyName: choice?.companyName ?? '' };
      this.identifiedVia = auto.identifiedVia || null;
      this.confidence = auto.confidence;
      notch.activeContact = { id: auto.contactId, firstName: choice?.firstName ?? '', lastName: choice?.lastName ?? '', companyName: choice?.companyName || null };
      this.matchNote = matchedNote(name, auto.identifiedVia);
    } catch (error) {
      warn('live_call_set_contact failed for automatic match', error);
      if (isCurrent()) this.matchNote = ATTACH_FAILED_NOTE;
    }
  }
}
